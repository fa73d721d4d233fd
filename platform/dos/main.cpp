// Program entry on DOS: the start-up code has set the machine up.
#include "platform/platform.h"

int main() { RunInstaller(); }

// The refusals of the start-up, naming the release file the user started;
// packed, since nothing reads them faster for being aligned.
extern "C" __attribute__((aligned(1))) const char ProcessorRefusal[] =
    "ZV-1057B.EXE needs an 80386 or later processor.\r\n$";
extern "C" __attribute__((aligned(1))) const char VersionRefusal[] =
    "ZV-1057B.EXE needs DOS 3.0 or later.\r\n$";
