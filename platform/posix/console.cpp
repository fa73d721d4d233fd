// The console on POSIX: unbuffered writes to fd 1, byte-wise reads of fd 0.
// A terminal gets the code page 437 characters as UTF-8; files and pipes
// get the bytes as stored.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "platform/lines.h"
#include "platform/posix/cp437.h"
#include "platform/posix/posix.h"

// A parent may leave the console in non-blocking mode; "not now" is then
// no failure, and the installer waits as DOS's console would.
static bool WaitedFor(int fd, short event) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    struct pollfd ready = {fd, event, 0};
    return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

static void WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t done = write(1, bytes, length);
        if (done < 0 && (errno == EINTR || WaitedFor(1, POLLOUT))) continue;
        if (done <= 0) return;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
}

static void WriteForTerminal(const char* text, size_t length) {
    char out[768];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        if (used + kCp437Utf8Max > sizeof out) {
            WriteAll(out, used);
            used = 0;
        }
        used += Cp437ToUtf8(static_cast<unsigned char>(text[i]), out + used);
    }
    WriteAll(out, used);
}

static void WriteBytes(const char* text, size_t length) {
    static int terminal = -1;
    if (terminal < 0) terminal = isatty(1) ? 1 : 0;
    if (terminal)
        WriteForTerminal(text, length);
    else
        WriteAll(text, length);
}

void WriteText(const char* text) { WriteBytes(text, strlen(text)); }

// One write for the line and its end, so that a line never arrives in parts.
void WriteLine(const char* text) {
    char line[kLineMax + 80];
    size_t length = strlen(text);
    if (length + 2 > sizeof line) {
        WriteBytes(text, length);
        WriteBytes("\r\n", 2);
        return;
    }
    memcpy(line, text, length);
    memcpy(line + length, "\r\n", 2);
    WriteBytes(line, length + 2);
}

static int16_t NextInputByte() {
    unsigned char byte;
    for (;;) {
        ssize_t done = read(0, &byte, 1);
        if (done == 1) return byte;
        if (done < 0 && (errno == EINTR || WaitedFor(0, POLLIN))) continue;
        return -1;
    }
}

static LineState Input;

int16_t ReadLine(char* line) { return AssembleLine(&Input, line, NextInputByte); }
