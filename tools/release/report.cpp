/*
 * Sends the program's text to standard output and its error lines to standard error, and keeps the
 * first output failure until the end. Say and Complain report no failure themselves: it is stored,
 * and CloseStandardOutput returns it, so a caller must end with that call to learn that output was
 * lost. Once the stream is closed, Say drops its text and Complain leaves standard output alone.
 * The rest quotes paths so that control characters can't break a message's line.
 */
#include "tools/release/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/release/layout.h"

namespace {

std::string outputFailure;  // the reason of the first failed write
bool wroteOutput = false, outputClosed = false;

// Later failures are often only a consequence of the first, so its reason stays. Callers clear
// errno beforehand; if it is still 0, EIO stands in.
void NoteFailure() {
    if (outputFailure.empty()) outputFailure = std::strerror(errno ? errno : EIO);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Escape(unsigned char c) {
    static const char Letters[] = "abtnvfr";  // 7 to 13
    if (c >= 7 && c <= 13) return std::string("\\") + Letters[c - 7];
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
    return octal;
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
    // Flushed first so that earlier output comes before the error when both go to one place.
    if (!outputClosed) {
        errno = 0;
        if (std::fflush(stdout) != 0) NoteFailure();
    }
    std::fprintf(stderr, "zv-release: %s\n", line.c_str());
}

std::string CloseStandardOutput() {
    // A second call closes nothing and gives the same answer.
    if (outputClosed) return outputFailure;
    outputClosed = true;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteFailure();
    // Cleared again so that an EBADF seen below comes from fclose, not from the flush.
    errno = 0;
    // A standard output that was closed before the start is no failure
    // as long as nothing was meant for it.
    if (std::fclose(stdout) != 0 && (wroteOutput || errno != EBADF)) NoteFailure();
    return outputFailure;
}

std::string ShowPath(const std::string& path) {
    bool plain = true;
    for (unsigned char c : path) plain = plain && !IsControl(c);
    if (plain) return path;
    std::string shown = "'";
    bool escaping = false;
    for (unsigned char c : path) {
        if (IsControl(c)) {
            if (!escaping) shown += "'$'";
            escaping = true;
            shown += Escape(c);
            continue;
        }
        if (escaping) shown += "''";
        escaping = false;
        if (c == '\'')
            shown += "'\\''";
        else
            shown += char(c);
    }
    return shown + "'";
}

std::string ShowFile(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ShowName(path);
    return ShowPath(path.substr(0, slash)) + "/" + ShowName(path.substr(slash + 1));
}
