// Start-up of the POSIX platform: the command line, the break key and a
// console that may go away.
#include <signal.h>
#include <unistd.h>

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
