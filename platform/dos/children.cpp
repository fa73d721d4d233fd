// The environment and child programs: DOS exec with the installer's own
// environment, a command tail cut to what the PSP holds, and the PSP's FCBs.
#include "platform/dos/dos.h"

// Names are compared in upper case, as DOS keeps them. A value too long to
// keep whole counts as absent, since a cut path would name another program.
void GetEnvVar(const char* name, char* value) {
    value[0] = 0;
    uint16_t environment = EnvironmentSegment();
    uint16_t at = 0;
    while (at < 0x8000 && FarByte(environment, at) != 0) {
        uint16_t i = 0;
        while (name[i] != 0 && FarByte(environment, at + i) == static_cast<uint8_t>(AsciiUpper(name[i])))
            ++i;
        bool match = name[i] == 0 && FarByte(environment, at + i) == '=';
        at += i;
        if (match) {
            ++at;
            int16_t length = 0;
            for (; length <= kEnvValueMax; ++length) {
                value[length] = static_cast<char>(FarByte(environment, at + length));
                if (value[length] == 0) return;
            }
            value[0] = 0;
            return;
        }
        while (at < 0x8000 && FarByte(environment, at) != 0) ++at;
        ++at;
    }
}

struct __attribute__((packed)) FarPointer {
    uint16_t offset;
    uint16_t segment;
};

struct __attribute__((packed)) ExecBlock {
    uint16_t environment;   // 0: a copy of the installer's own
    FarPointer tail;
    FarPointer fcb1;
    FarPointer fcb2;
};

// The tail as the PSP holds it: a length byte, the text and a CR.
void RunProgram(const char* path, const char* commandLine) {
    char tail[kCommandMax + 2];
    uint8_t length = 0;
    while (length < kCommandMax && commandLine[length] != 0) {
        tail[1 + length] = commandLine[length];
        ++length;
    }
    tail[0] = static_cast<char>(length);
    tail[1 + length] = '\r';

    uint16_t data = DataSegment();
    ExecBlock block;
    block.environment = 0;
    block.tail = {Near(tail), data};
    block.fcb1 = {kPspFcb1, PspSegment};
    block.fcb2 = {kPspFcb2, PspSegment};
    Registers r;
    r.ax = 0x4B00;
    r.dx = Near(path);
    r.bx = Near(&block);
    Int21(&r);
}
