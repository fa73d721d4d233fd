// Interactive runs in a process group of their own, over two pipes.
#include "session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/run.h"

namespace robust {

using support::NowMs;

// Runs the installer as a child in its own process group, with its standard input and output on
// two pipes. Everything read goes through ReadSome into output_, so waiting for a text also finds
// what arrived earlier. A caller alternates WaitFor and Send, then calls Finish or FinishUnread,
// which reaps the child and sets ended_; without that, the destructor kills the group.
Session::Session(const std::string& dir, const std::string& program,
                 const std::map<std::string, std::string>& env, Pipes pipes) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    if (pipes.small) fcntl(out[0], F_SETPIPE_SZ, 4096);
    if (pipes.nonBlocking) {
        fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
        fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
    }
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        // Ignored signals stay ignored across exec, and the parent ignores SIGPIPE from the first
        // session on, so the defaults are restored here.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        support::ExecIn(dir, {program}, env);
    }
    // Set on both sides, so that the group exists before any signal is sent.
    setpgid(pid_, pid_);
    close(in[0]);
    // While the parent held this end open, reading would never reach the end of the output.
    close(out[1]);
    input_ = in[1];
    outputPipe_ = out[0];
    signal(SIGPIPE, SIG_IGN);
}

Session::~Session() {
    // After the child is reaped its number may belong to another process, so only an unreaped one
    // is signalled.
    if (!ended_ && pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (outputPipe_ >= 0) close(outputPipe_);
}

bool Session::ReadSome(int timeoutMs) {
    // Past the cap nothing more is read: the installer then blocks on the
    // full pipe, and the caller's deadline ends the session.
    if (output_.size() >= support::Limits().outputBytes) {
        if (!cutOff_) ADD_FAILURE() << "the installer wrote more than " << output_.size() << " bytes";
        cutOff_ = true;
        return false;
    }
    struct pollfd ready = {outputPipe_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char bytes[4096];
    ssize_t got = read(outputPipe_, bytes, sizeof bytes);
    if (got <= 0) return false;
    output_.append(bytes, size_t(got));
    return true;
}

// Passing the output's size from before an answer as the start position keeps an earlier copy of
// the same prompt from matching.
bool Session::WaitFor(const std::string& text, size_t from, int timeoutMs) {
    long deadline = NowMs() + timeoutMs;
    while (output_.find(text, from) == std::string::npos) {
        long left = deadline - NowMs();
        if (left <= 0 || !ReadSome(int(left))) return output_.find(text, from) != std::string::npos;
    }
    return true;
}

int Session::WaitUntilOutputStalls() {
    // Blocked means the pipe has no room for the next line the installer
    // writes, and has had none for a while.
    const int lineRoom = 64;
    int capacity = fcntl(outputPipe_, F_GETPIPE_SZ);
    int waiting = -1, stableFor = 0;
    for (int rounds = 0; rounds < 600 && stableFor < 5; ++rounds) {
        usleep(50000);
        int now = 0;
        ioctl(outputPipe_, FIONREAD, &now);
        // With a 4096-byte pipe a check counts when more than 4032 bytes wait and the number has
        // not changed; five such checks in a row, 50 ms apart, end the loop.
        stableFor = now == waiting && now + lineRoom > capacity ? stableFor + 1 : 0;
        waiting = now;
    }
    return waiting;
}

void Session::Send(const std::string& input) {
    size_t done = 0;
    while (done < input.size()) {
        ssize_t wrote = write(input_, input.data() + done, input.size() - done);
        if (wrote <= 0) return;
        done += size_t(wrote);
    }
}

void Session::CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void Session::SignalGroup(int signal) { kill(-pid_, signal); }

bool Session::Reap(long deadline, int* code) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (NowMs() >= deadline) return false;
        usleep(500);
    }
    ended_ = true;
    *code = support::ExitCodeOf(status);
    return true;
}

// Reading comes first, since an installer blocked on a full pipe would not end; both steps share
// one deadline.
int Session::Finish(int timeoutMs) {
    long deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline && ReadSome(int(deadline - NowMs()))) {
    }
    int code;
    return Reap(deadline, &code) ? code : -1;
}

int Session::FinishUnread(int timeoutMs) {
    long deadline = NowMs() + timeoutMs;
    int code;
    if (!Reap(deadline, &code)) return -1;
    // The pipe keeps its bytes after the writer has ended, so they can be collected without
    // waiting.
    while (ReadSome(0)) {
    }
    return code;
}

}  // namespace robust
