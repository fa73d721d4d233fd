// Program entry on POSIX: set the platform up, then run the installer.
#include "platform/platform.h"
#include "platform/posix/posix.h"

int main(int argc, char** argv) {
    StartPlatform(argc, argv);
    RunInstaller();
}
