// Lines of text read the same way on every platform: answers from a byte
// source, and the first line of a text file.
#ifndef ZV_PLATFORM_LINES_H
#define ZV_PLATFORM_LINES_H

#include <stdint.h>

#include "platform/platform.h"

typedef int16_t (*ByteSource)(); // the next byte 0 to 255, or -1 at the end

// What one input keeps from line to line; all false before the first.
struct LineState {
    bool inputEnded;                 // 1Ah or the end of the source came
    bool lastEndedInCarriageReturn;  // so an LF that follows is skipped
};

// Reads one line into line (kLineMax + 1 bytes): it ends at CR or LF, and an
// LF right after a CR is skipped; the rest of a longer line is dropped.
// Byte 1Ah or the end of the source ends the input for good. Returns the
// length, or kEndOfInput. Reads byte by byte, never ahead, because child
// programs inherit the same standard input.
int16_t AssembleLine(LineState* state, char* line, ByteSource next);

// The first line of a DOS text file from its first count bytes: it ends at
// CR or Ctrl-Z (LF is an ordinary character there); kLineMax + 1 bytes.
FirstLine FirstLineOf(const char* bytes, int16_t count, char* line);

#endif
