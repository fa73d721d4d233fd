// The fake console: output collected byte for byte, input taken from a
// script through the line rule of the real consoles.
#include "platform/lines.h"
#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

void WriteText(const char* text) {
    Log(Op::WriteText, text);
    M().output += text;
}

void WriteLine(const char* text) {
    Log(Op::WriteLine, text);
    M().output += text;
    M().output += "\r\n";
}

static int16_t NextByte() {
    if (M().inputRead >= M().input.size()) return -1;
    return static_cast<unsigned char>(M().input[M().inputRead++]);
}

int16_t ReadLine(char* line) {
    size_t request = Log(Op::ReadLine, "");
    int16_t result = AssembleLine(&M().lineState, line, NextByte);
    M().log[request].name = line;
    Result(request, result);
    return result;
}
