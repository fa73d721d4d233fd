// Runs of the programs under test: in a given directory, standard input
// from a file, standard output and error into files, in a process group of
// their own, and always within a deadline and an output cap, so that a
// program that hangs or loops at a question ends the run, not the disk.
#ifndef ZV_TESTS_SUPPORT_RUN_H
#define ZV_TESTS_SUPPORT_RUN_H

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace support {

// An environment value that removes the variable instead of setting it.
extern const char Unset[];

struct Limits {
    int seconds = 120;                   // from the start to the end of the group's leader
    size_t outputBytes = size_t(64) << 20;  // standard output and error, each
};

struct Outcome {
    int exitCode = -1;    // the exit code, or 128 + the signal that ended it
    int signal = 0;       // the signal that ended it; 0 when it exited
    std::string output;   // standard output, bytes as written (at most the cap)
    std::string errors;   // standard error
    bool timedOut = false;  // ended by the deadline
    bool cutOff = false;    // ended for writing more than the cap
};

// Runs argv[0] (a path, or a name looked up in PATH) with the rest as
// arguments in dir, with the test's environment changed by env. A run
// that passes a limit is killed with its whole group and fails the
// current test, naming the limit.
Outcome RunIn(const std::string& dir, const std::vector<std::string>& argv, const std::string& input,
              const std::map<std::string, std::string>& env = {}, const Limits& limits = Limits());

// As RunIn, with standard input empty and standard output and error a
// pseudo-terminal in raw mode (so its bytes arrive as written): output is
// what the terminal was sent.
Outcome RunOnTerminal(const std::string& dir, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env = {}, const Limits& limits = Limits());

// The exit code of a run whose program could not be started.
const int kCannotStart = 123;

// In a forked child: changes to dir and applies env, then executes argv;
// never returns (exit code 121: no such dir; kCannotStart: no program).
[[noreturn]] void ExecIn(const std::string& dir, const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env);

// Reads fd until its writers have closed it, as long as the deadline and
// the cap allow; *stopped tells that one of them ended the reading.
std::string ReadUntilClosed(int fd, long deadlineMs, size_t cap, bool* stopped);

// The exit code of a wait status, or 128 + the signal that ended it.
int ExitCodeOf(int status);

// Milliseconds of a monotonic clock, for deadlines.
long NowMs();

}  // namespace support

#endif
