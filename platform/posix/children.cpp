// The environment and child programs, run and waited for as system(3) does.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix.h"

extern char** environ;

// Names are compared in upper case, as DOS keeps them. A value too long to
// keep whole counts as absent, since a cut path would name another program.
void GetEnvVar(const char* name, char* value) {
    value[0] = 0;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = strchr(*entry, '=');
        if (equals == nullptr) continue;
        size_t length = static_cast<size_t>(equals - *entry);
        if (length != strlen(name)) continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i) same = (*entry)[i] == AsciiUpper(name[i]);
        if (!same) continue;
        if (strlen(equals + 1) <= static_cast<size_t>(kEnvValueMax)) strcpy(value, equals + 1);
        return;
    }
}

// The command line is cut as DOS cuts a command tail, then split at blanks.
void RunProgram(const char* path, const char* commandLine) {
    char tail[kCommandMax + 1];
    strncpy(tail, commandLine, kCommandMax);
    tail[kCommandMax] = 0;
    char* argv[kCommandMax / 2 + 3];
    int argc = 0;
    argv[argc++] = const_cast<char*>(path);
    for (char* word = strtok(tail, " "); word != nullptr; word = strtok(nullptr, " "))
        argv[argc++] = word;
    argv[argc] = nullptr;

    // While the child runs, a Ctrl-C is the child's to act on.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt, oldQuit;
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        execv(path, argv);
        _exit(127);
    }
    if (child > 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
}
