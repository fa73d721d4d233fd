// The console on POSIX: unbuffered writes to fd 1, byte-wise reads of fd 0.
// A terminal gets the code page 437 characters as UTF-8; files and pipes
// get the bytes as stored.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "platform/lines.h"
#include "platform/posix/posix.h"

// Unicode code points of code page 437's bytes 80h to FFh.
static const uint16_t UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
        if (used + 3 > sizeof out) {
            WriteAll(out, used);
            used = 0;
        }
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out[used++] = static_cast<char>(byte);
            continue;
        }
        uint16_t point = UpperHalf[byte - 0x80];
        if (point < 0x800) {
            out[used++] = static_cast<char>(0xC0 | point >> 6);
        } else {
            out[used++] = static_cast<char>(0xE0 | point >> 12);
            out[used++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        }
        out[used++] = static_cast<char>(0x80 | (point & 0x3F));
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
