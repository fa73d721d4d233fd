// A run of the installer that the test talks to while it runs, as a user
// at a terminal would: in a process group of its own (so a signal can go
// to the whole group, as a terminal's Ctrl-C does), answers written to a
// pipe as the prompts appear, and the output read from a pipe.
#ifndef ZV_TESTS_ROBUSTNESS_SESSION_H
#define ZV_TESTS_ROBUSTNESS_SESSION_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace robust {

// How the pipes to the installer are made.
struct Pipes {
    // 4 KiB instead of 64: the installer blocks on its output as soon as
    // the test stops reading.
    bool small = false;
    // The installer's ends in non-blocking mode, as a parent may leave a
    // terminal: reads and writes then fail with EAGAIN instead of waiting.
    bool nonBlocking = false;
};
const Pipes SmallPipes = {true, false};
const Pipes SmallNonBlockingPipes = {true, true};

class Session {
public:
    // Starts program in dir with env additions (support::kUnset removes one).
    Session(const std::string& dir, const std::string& program,
            const std::map<std::string, std::string>& env = {}, Pipes pipes = Pipes());
    ~Session();

    // Reads output until it holds text after position from; false after
    // the timeout or at the end of the output.
    bool WaitFor(const std::string& text, size_t from = 0, int timeoutMs = 30000);
    // Waits until the installer is blocked on its output: the pipe is full
    // and stays so for a while. Returns how many bytes wait in the pipe.
    int WaitUntilOutputStalls();
    void Send(const std::string& input);
    void CloseInput();
    void SignalGroup(int signal);
    // Reads the rest of the output and waits for the end; the exit code,
    // or 128 + the signal that ended it, or -1 after the timeout.
    int Finish(int timeoutMs = 60000);
    // The same, but without reading a byte before the installer has ended:
    // a write it is blocked in cannot then slip through after a signal.
    int FinishUnread(int timeoutMs = 60000);

    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

private:
    bool ReadSome(int timeoutMs);
    bool Reap(long deadline, int* code);
    pid_t pid_ = -1;
    int input_ = -1;
    int outputPipe_ = -1;
    std::string output_;
    bool ended_ = false;
    bool cutOff_ = false;
};

}  // namespace robust

#endif
