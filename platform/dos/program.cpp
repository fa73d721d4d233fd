// The command line, the program's own path, and the way out, all read from
// the PSP and the environment block that DOS built for the program.
#include "platform/dos/dos.h"

// The tail's length byte bounds the scan.
int16_t ArgumentCount() {
    uint8_t length = FarByte(PspSegment, kPspTailLength);
    int16_t words = 0;
    bool inWord = false;
    for (uint16_t i = 0; i < length; ++i) {
        bool wordByte = IsWordByte(FarByte(PspSegment, kPspTail + i));
        if (wordByte && !inWord) ++words;
        inWord = wordByte;
    }
    return words;
}

uint16_t EnvironmentSegment() { return FarWord(PspSegment, kPspEnvironment); }

// Offset just behind the empty string that closes a run of strings, or 0
// when the block holds no such end within the 32 KiB DOS allows it.
static uint16_t SkipStrings(uint16_t segment, uint16_t at) {
    while (FarByte(segment, at) != 0) {
        while (FarByte(segment, at) != 0)
            if (++at >= 0x8000) return 0;
        ++at;
    }
    return at + 1;
}

// Behind the environment's closing empty string DOS 3 and later keep a
// count word (1) and the program's full path. A path that does not fit is
// no path: a cut one would name another file.
void ProgramPath(char* path) {
    path[0] = 0;
    uint16_t environment = EnvironmentSegment();
    uint16_t at = SkipStrings(environment, 0);
    if (at == 0) return;
    if (FarWord(environment, at) == 0) return;
    at += 2;
    for (int16_t length = 0; length <= kPathMax; ++length) {
        char c = static_cast<char>(FarByte(environment, at + length));
        path[length] = c;
        if (c == 0) return;
    }
    path[0] = 0;
}

void ExitProgram(int16_t code) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
    Int21(&r);
    __builtin_unreachable();
}
