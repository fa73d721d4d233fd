// Forked children with redirected standard handles.
#include "child.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/support/run.h"

const char* SourceName(Source source) { return source == Source::Pipe ? "pipe" : "file"; }

// Loops because write may take only part of the bytes, and goes on from the first byte not yet
// taken. An interrupted call is repeated. Any other failure drops the rest without a report, so a
// reader sees it only as missing output.
void Put(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// A body that hangs or writes without end is stopped, and fails the test.
static std::string Drain(int fd, pid_t child) {
    const long deadline = support::NowMs() + 60000;
    const size_t cap = size_t(16) << 20;
    bool stopped = false;
    // The deadline is 60 s from here, and the size cap is 16 MiB. Either one sets stopped, and
    // what was read so far is still returned beside the recorded failure.
    std::string bytes = support::ReadUntilClosed(fd, deadline, cap, &stopped);
    if (stopped) {
        kill(child, SIGKILL);
        ADD_FAILURE() << "the child ran past 60 s or wrote more than " << cap << " bytes, and was killed";
    }
    return bytes;
}

static int Reap(pid_t child) {
    int status = 0;
    // Only an interrupted wait is repeated. The child has to be reaped exactly once, or it stays
    // behind as a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return support::ExitCodeOf(status);
}

// An input descriptor positioned at the start of the bytes.
static int InputOf(const std::string& input, Source source) {
    if (source == Source::File) {
        FILE* file = tmpfile();
        if (file == nullptr) abort();
        // The duplicate keeps the unnamed temporary file open after fclose has closed the stream's
        // own descriptor. The file disappears when the last descriptor on it is closed.
        int fd = dup(fileno(file));
        fclose(file);
        Put(fd, input);
        lseek(fd, 0, SEEK_SET);
        return fd;
    }
    int ends[2];
    if (pipe(ends) != 0) abort();
    if (input.size() > 60000) abort();  // must fit the pipe without a reader
    Put(ends[1], input);
    // With no writer left, the reader finds end of file after the last byte instead of waiting for
    // more.
    close(ends[1]);
    return ends[0];
}

Outcome RunInChild(const std::function<void()>& body, const std::string& input, Source source) {
    // Text still in stdio buffers would be copied by fork, and the child could then write it a
    // second time into the captured output.
    fflush(nullptr);
    int in = InputOf(input, source);
    int out[2];
    if (pipe(out) != 0) abort();
    pid_t child = fork();
    if (child == 0) {
        dup2(in, 0);
        dup2(out[1], 1);
        close(in);
        close(out[0]);
        close(out[1]);
        body();
        _exit(0);
    }
    close(in);
    // The parent must give up its own write end, or Drain would not see the pipe close when the
    // child exits.
    close(out[1]);
    Outcome outcome;
    // Output is drained before the child is reaped: a child blocked on a full pipe could not exit,
    // and waiting for it first would stall both.
    outcome.output = Drain(out[0], child);
    close(out[0]);
    outcome.exitCode = Reap(child);
    return outcome;
}

Outcome RunOnTerminal(const std::function<void()>& body) {
    fflush(nullptr);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) abort();
    std::string slaveName = ptsname(master);
    // Raw mode before the child starts, so that its bytes arrive unchanged.
    int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) abort();
    struct termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    pid_t child = fork();
    if (child == 0) {
        close(master);
        dup2(slave, 1);
        close(slave);
        body();
        _exit(0);
    }
    close(slave);
    Outcome outcome;
    outcome.output = Drain(master, child);  // ends with EIO once the child is gone
    close(master);
    outcome.exitCode = Reap(child);
    return outcome;
}

// Appends to what is already in the string and counts only the bytes added by this call. The 10 s
// limit applies to each wait, not to the whole text. On false, the bytes that did arrive stay in
// the string.
static bool ReadExactly(int fd, size_t count, std::string& into) {
    size_t start = into.size();
    while (into.size() - start < count) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return false;
        char buffer[4096];
        // Asks for no more than is missing, so text beyond this step stays in the pipe for the
        // next one.
        size_t wanted = std::min(sizeof buffer, count - (into.size() - start));
        ssize_t n = read(fd, buffer, wanted);
        if (n <= 0) return false;
        into.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

std::string Converse(const std::function<void()>& body, const std::vector<Step>& steps) {
    fflush(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) abort();
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        // If the child kept this copy of the write end, its standard input would not end when the
        // parent closes its own.
        close(in[1]);
        close(out[0]);
        close(out[1]);
        body();
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    std::string seen;
    bool timedOut = false;
    for (const Step& step : steps) {
        if (!ReadExactly(out[0], step.expect.size(), seen)) {
            timedOut = true;
            break;
        }
        Put(in[1], step.answer);
    }
    // Ends the child's input before the rest is drained, so a body that reads past the last answer
    // gets end of file and can finish.
    close(in[1]);
    if (timedOut) {
        kill(child, SIGKILL);
        seen += "<timeout>";
    } else {
        seen += Drain(out[0], child);
    }
    close(out[0]);
    Reap(child);
    return seen;
}
