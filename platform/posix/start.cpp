// Start-up of the POSIX platform: the standard handles, the command line,
// the break key and a console that may go away.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/posix/posix.h"

static void EndOnBreak(int) { _exit(kExitBreak); }

// DOS gives every program its standard handles. A POSIX parent may start
// us with one closed, and its number would then go to the release file or
// a member: the console would read the release as the user's answers, or
// write its lines into a member. A closed one is opened on /dev/null (the
// lowest free number is the one that is closed), so that input ends at
// once and output goes nowhere.
static void OpenStandardHandles() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

void StartPlatform(int argc, char** argv) {
    OpenStandardHandles();
    RememberArguments(argc, argv);
    struct sigaction action = {};
    action.sa_handler = EndOnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A console that went away fails the writes instead of killing the
    // installer half way through a member.
    signal(SIGPIPE, SIG_IGN);
}
