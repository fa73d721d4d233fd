// Interpreter lines and the fork, exec and wait of a child program.
#include "tools/standins/launch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tools/standins/terminal.h"

namespace standins {
namespace {

// As much of the first line as the kernel itself would look at.
const size_t kInterpreterLineMax = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && (IsBlank(text[last - 1]) || text[last - 1] == '\r')) --last;
    return text.substr(first, last - first);
}

}  // namespace

InterpreterLine ReadInterpreterLine(const std::string& path) {
    InterpreterLine line;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return line;
    char buffer[kInterpreterLineMax];
    // A longer first line is cut at the buffer's size, and text without a newline is taken whole.
    ssize_t length = read(fd, buffer, sizeof buffer);
    close(fd);
    if (length < 2 || buffer[0] != '#' || buffer[1] != '!') return line;

    std::string text(buffer + 2, static_cast<size_t>(length) - 2);
    text = Trimmed(text.substr(0, text.find('\n')));
    size_t blank = 0;
    while (blank < text.size() && !IsBlank(text[blank])) ++blank;
    line.interpreter = text.substr(0, blank);
    // Everything after the interpreter stays one argument: "#! /bin/sh -e x" gives "/bin/sh" and
    // "-e x".
    line.argument = Trimmed(text.substr(blank));
    line.present = !line.interpreter.empty();
    return line;
}

// With that line in run.sh and the argument a, the result is "/bin/sh", "-e x", "run.sh", "a".
std::vector<std::string> CommandFor(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    InterpreterLine line = ReadInterpreterLine(program);
    if (line.present) {
        argv.push_back(line.interpreter);
        if (!line.argument.empty()) argv.push_back(line.argument);
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

int RunAndWait(const std::vector<std::string>& argv, bool outputAsUtf8) {
    std::vector<char*> pointers;
    // The pointers lead into argv's own strings, which must stay unchanged until execv has used
    // them.
    for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);

    // While the child runs, an interrupt or quit typed at the terminal should end the child and
    // not this program.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt, oldQuit;
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    // Text still buffered here would otherwise appear after the child's output.
    std::fflush(nullptr);
    // Built before the fork because allocating memory is not async-signal-safe in the child. argv
    // must hold at least one word.
    const std::string message = "Cannot run " + argv[0] + "\r\n";

    int output[2] = {-1, -1};
    // Without a pipe the child still runs, its output unconverted. Close-on-exec keeps both pipe
    // ends out of the new program, while the copy made by dup2 stays open.
    if (outputAsUtf8 && pipe2(output, O_CLOEXEC) != 0) outputAsUtf8 = false;
    pid_t child = fork();
    if (child == 0) {
        // Ignored signals stay ignored across exec, so the earlier handling is put back first.
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        if (outputAsUtf8) dup2(output[1], STDOUT_FILENO);
        execv(pointers[0], pointers.data());
        // Only async-signal-safe calls between fork and exit.
        ssize_t ignored = write(STDOUT_FILENO, message.data(), message.size());
        (void)ignored;
        _exit(kCannotRun);
    }
    if (outputAsUtf8) {
        // While this process held the writing end open, reading the pipe would never reach its
        // end.
        close(output[1]);
        // The output is drained before the wait, since a child blocked on a full pipe could not
        // exit.
        if (child > 0) CopyConverted(output[0], STDOUT_FILENO, Conversion::ToUtf8);
        close(output[0]);
    }
    int status = 0;
    pid_t waited = -1;
    if (child > 0)
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);

    // waited is still -1 when fork failed, so that case is reported here as well.
    if (waited < 0) {
        ssize_t ignored = write(STDOUT_FILENO, message.data(), message.size());
        (void)ignored;
        return kCannotRun;
    }
    // A child killed by signal 9 gives 137, as shells report it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace standins
