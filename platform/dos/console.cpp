// The console on DOS: handle 1 out, handle 0 in, a byte at a time, so that
// redirection applies and a child program finds the rest of the input.
#include "platform/dos/dos.h"
#include "platform/lines.h"

static int16_t Length(const char* text) {
    int16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// A write of no bytes would cut a redirected output file at its position:
// with nothing to write, nothing is asked.
void WriteText(const char* text) {
    int16_t length = Length(text);
    if (length > 0) WriteHandle(1, length, text);
}

void WriteLine(const char* text) {
    WriteText(text);
    WriteText("\r\n");
}

static int16_t NextInputByte() {
    uint8_t byte;
    return ReadHandle(0, 1, &byte) == 1 ? byte : -1;
}

static LineState Input;

int16_t ReadLine(char* line) { return AssembleLine(&Input, line, NextInputByte); }
