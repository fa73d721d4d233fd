// Program entry on POSIX: set the platform up, then run the installer.
#include <signal.h>
#include <unistd.h>

#include "installer/driver.h"
#include "platform/posix/posix.h"

static void EndOnBreak(int) { _exit(ExitBreak); }

void StartPlatform(int argc, char** argv) {
    RememberArguments(argc, argv);
    struct sigaction action = {};
    action.sa_handler = EndOnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A console that went away fails the writes instead of killing the
    // installer half way through a member.
    signal(SIGPIPE, SIG_IGN);
}

int main(int argc, char** argv) {
    StartPlatform(argc, argv);
    RunInstaller();
}
