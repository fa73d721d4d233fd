// Runs with a deadline and an output cap.
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/scratch.h"

namespace support {

const char Unset[] = "\x01unset";

long NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, rounded down: 12 s and 345,678,901 ns give 12345.
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A program that exits with 3 gives 3, and one killed by SIGKILL, signal 9, gives 137. A status
// that is neither an exit nor a death by signal gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The directory changes first, so a relative path in argv[0] is resolved inside dir. The
// environment is set before the exec, so a bare name is looked up in the new PATH. argv must not
// be empty.
void ExecIn(const std::string& dir, const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& env) {
    if (chdir(dir.c_str()) != 0) _exit(121);
    for (const auto& [name, value] : env) {
        if (value == Unset)
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    // A path runs as it is: a file that is no program must fail to start,
    // not be handed to the shell as execvp would.
    if (strchr(args[0], '/') != nullptr)
        execv(args[0], args.data());
    else
        execvp(args[0], args.data());
    // Reached only when the exec failed. _exit leaves out the exit handlers and stdio buffers that
    // the child copied from the test process.
    _exit(kCannotStart);
}

std::string ReadUntilClosed(int fd, long deadlineMs, size_t cap, bool* stopped) {
    std::string bytes;
    *stopped = false;
    for (;;) {
        // The remaining time is worked out anew on each pass, so interrupted calls do not extend
        // the deadline.
        long left = deadlineMs - NowMs();
        if (left <= 0 || bytes.size() > cap) {
            *stopped = true;
            break;
        }
        struct pollfd ready = {fd, POLLIN, 0};
        int got = poll(&ready, 1, int(left));
        if (got < 0 && errno == EINTR) continue;
        // A timeout or a poll error goes back to the top, where the deadline check ends the loop.
        if (got <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file. An error ends the reading too, as EIO does on a pseudo-terminal
        // whose last writer has gone, and leaves *stopped false.
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
    }
    // The cap is tested before a read, so the last one can overshoot by up to 4096 bytes. Exactly
    // cap bytes do not count as passing it.
    if (bytes.size() > cap) bytes.resize(cap);
    return bytes;
}

namespace {

// A missing file counts as empty, because the parent may look before the child has created its
// output files.
off_t SizeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

std::string Head(const std::string& path, size_t cap) {
    std::string bytes = ReadFile(path);
    if (bytes.size() > cap) bytes.resize(cap);
    return bytes;
}

}  // namespace

Outcome RunIn(const std::string& dir, const std::vector<std::string>& argv, const std::string& input,
              const std::map<std::string, std::string>& env, const Limits& limits) {
    Outcome outcome;
    if (argv.empty()) {
        ADD_FAILURE() << "nothing to run";
        return outcome;
    }
    // The input and output files live here until the return, so both outputs must be copied into
    // the outcome before then.
    ScratchDir io("zv-run");
    io.write("input", input, 0600);
    const std::string in = io.file("input"), out = io.file("output"), err = io.file("errors");
    // Buffered text is written out before the fork, so that the child does not inherit a second
    // copy of it.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // A group of its own lets kill with a negative pid reach the program's descendants as
        // well, without touching the test process.
        setpgid(0, 0);
        int input = open(in.c_str(), O_RDONLY);
        int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 122 marks a failed redirection, apart from the 121 and kCannotStart of ExecIn.
        if (input < 0 || output < 0 || errors < 0) _exit(122);
        dup2(input, 0);
        dup2(output, 1);
        dup2(errors, 2);
        close(input);
        close(output);
        close(errors);
        ExecIn(dir, argv, env);
    }
    if (child < 0) {
        ADD_FAILURE() << "cannot fork for " << argv[0];
        return outcome;
    }
    setpgid(child, child);  // on both sides, so that the group exists before a kill
    const long deadline = NowMs() + long(limits.seconds) * 1000;
    const off_t cap = off_t(limits.outputBytes);
    int status = 0;
    // The files are watched while the program runs: a loop that writes
    // gigabytes is stopped within a few milliseconds of passing the cap.
    for (useconds_t pause = 100;; pause = pause < 10000 ? pause * 2 : pause) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        outcome.cutOff = SizeOf(out) > cap || SizeOf(err) > cap;
        // The cap takes precedence, so at most one of the two flags is set even when both limits
        // are passed at once.
        outcome.timedOut = !outcome.cutOff && NowMs() >= deadline;
        if (outcome.cutOff || outcome.timedOut) {
            kill(-child, SIGKILL);
            // The killed child is still waited for: this reaps it and fills status, which usually
            // gives exit code 137.
            waitpid(child, &status, 0);
            break;
        }
        // The pause starts at 100 microseconds and doubles up to 12,800, the first value not below
        // 10,000. Short runs are noticed quickly and long ones cost few wakeups.
        usleep(pause);
    }
    outcome.exitCode = ExitCodeOf(status);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.output = Head(out, limits.outputBytes);
    outcome.errors = Head(err, limits.outputBytes);
    if (outcome.timedOut)
        ADD_FAILURE() << argv[0] << " still ran after " << limits.seconds << " s and was killed";
    if (outcome.cutOff)
        ADD_FAILURE() << argv[0] << " wrote more than " << limits.outputBytes << " bytes and was killed";
    return outcome;
}

Outcome RunOnTerminal(const std::string& dir, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, const Limits& limits) {
    Outcome outcome;
    // O_CLOEXEC drops the child's copy of the master at the exec, and O_NOCTTY keeps the terminal
    // from becoming the test's controlling one.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (argv.empty() || master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal for the run";
        if (master >= 0) close(master);
        return outcome;
    }
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    struct termios mode;
    if (terminal < 0 || tcgetattr(terminal, &mode) != 0) {
        ADD_FAILURE() << "cannot open the pseudo-terminal";
        close(master);
        return outcome;
    }
    // Raw mode is set before the fork, so no output is written while the terminal would still turn
    // LF into CR LF.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        int input = open("/dev/null", O_RDONLY);
        if (input < 0) _exit(122);
        dup2(input, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        close(input);
        close(terminal);
        ExecIn(dir, argv, env);
    }
    // The parent's copy must go, or the master would still see an open writer after the program
    // ended and the read would last until the deadline.
    close(terminal);
    if (child < 0) {
        close(master);
        ADD_FAILURE() << "cannot fork for " << argv[0];
        return outcome;
    }
    setpgid(child, child);
    bool stopped = false;
    // Read until the terminal's last writer has gone (EIO), within the limits.
    outcome.output = ReadUntilClosed(master, NowMs() + long(limits.seconds) * 1000, limits.outputBytes, &stopped);
    close(master);
    int status = 0;
    // The kill comes before the wait, which would otherwise block on a program that is still
    // running.
    if (stopped) kill(-child, SIGKILL);
    waitpid(child, &status, 0);
    outcome.exitCode = ExitCodeOf(status);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // ReadUntilClosed cuts its result to the cap, so a stopped run with a full buffer passed the
    // cap and a shorter one ran out of time.
    outcome.cutOff = stopped && outcome.output.size() >= limits.outputBytes;
    outcome.timedOut = stopped && !outcome.cutOff;
    if (stopped) ADD_FAILURE() << argv[0] << " passed its limits on a terminal and was killed";
    return outcome;
}

}  // namespace support
