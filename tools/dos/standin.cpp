// The command tail as words, file stamps, and text helpers for the stand-ins.
#include "tools/dos/standin.h"

// Picks words out of the DOS command tail, reads a file's stamp through Int 21h, and compares and
// joins strings in buffers the caller supplies.
bool CommandWord(int16_t n, char* word) {
    uint8_t length = FarByte(PspSegment, kPspTailLength);
    int16_t index = -1;
    bool inWord = false;
    int16_t used = 0;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = FarByte(PspSegment, kPspTail + i);
        bool wordByte = IsWordByte(c);
        if (wordByte && !inWord) ++index;
        inWord = wordByte;
        if (wordByte && index == n && used < kWordMax) word[used++] = static_cast<char>(c);
    }
    // Reached even when word n is absent, leaving an empty string; stopping at kWordMax bytes
    // keeps this zero inside the buffer.
    word[used] = 0;
    return index >= n;
}

void FileStamp(Handle handle, uint16_t* date, uint16_t* time) {
    Registers r;
    r.ax = 0x5700;
    r.bx = static_cast<uint16_t>(handle);
    Int21(&r);
    *date = r.carry ? 0 : r.dx;
    *time = r.carry ? 0 : r.cx;
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && AsciiUpper(*a) == AsciiUpper(*b); ++a, ++b) {
    }
    // A prefix fails here: "EXP" against "EXPORT" compares 0 with 'O'.
    return AsciiUpper(*a) == AsciiUpper(*b);
}

char* Append(char* end, const char* text) {
    while (*text != 0) *end++ = *text++;
    *end = 0;
    return end;
}
