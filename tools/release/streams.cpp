// Standard output and error of zv-release, in a file of their own so that
// a program that runs the commands in process (the fuzz target) can link
// streams of its own.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/release/streams.h"

namespace {

std::string outputFailure;  // the reason of the first failed write
bool wroteOutput = false, outputClosed = false;

void NoteFailure() {
    if (outputFailure.empty()) outputFailure = std::strerror(errno ? errno : EIO);
}

}  // namespace

void Say(const std::string& text) {
    if (outputClosed || text.empty()) return;
    wroteOutput = true;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::ferror(stdout))
        NoteFailure();
}

void Complain(const std::string& line) {
    if (!outputClosed) {
        errno = 0;
        if (std::fflush(stdout) != 0) NoteFailure();
    }
    std::fprintf(stderr, "zv-release: %s\n", line.c_str());
}

std::string CloseStandardOutput() {
    if (outputClosed) return outputFailure;
    outputClosed = true;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteFailure();
    errno = 0;
    // A standard output that was closed before the start is no failure
    // as long as nothing was meant for it.
    if (std::fclose(stdout) != 0 && (wroteOutput || errno != EBADF)) NoteFailure();
    return outputFailure;
}
