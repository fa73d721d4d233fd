// The console on DOS: handle 1 out, handle 0 in, a byte at a time, so that
// redirection applies and a child program finds the rest of the input.
#include "platform/dos/dos.h"
#include "platform/lines.h"

static int16_t Length(const char* text) {
    int16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

void WriteText(const char* text) { WriteHandle(1, Length(text), text); }

void WriteLine(const char* text) {
    WriteText(text);
    WriteText("\r\n");
}

static int16_t NextInputByte() {
    uint8_t byte;
    return ReadHandle(0, 1, &byte) == 1 ? byte : -1;
}

int16_t ReadLine(char* line) { return AssembleLine(line, NextInputByte); }
