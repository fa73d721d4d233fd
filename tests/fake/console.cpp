// The fake console: output collected byte for byte, input taken from a
// script with the line rules of the real consoles.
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

static int NextByte() {
    if (M().inputRead >= M().input.size()) return -1;
    return static_cast<unsigned char>(M().input[M().inputRead++]);
}

// A line ends at CR or LF, and an LF right after a CR is skipped; Ctrl-Z or
// the end of the script ends the input for good. At most kLineMax
// characters are kept.
int16_t ReadLine(char* line) {
    size_t request = Log(Op::ReadLine, "");
    int16_t length = 0;
    int16_t result;
    line[0] = 0;
    for (;;) {
        if (M().inputEnded) {
            result = length > 0 ? length : EndOfInput;
            break;
        }
        int byte = NextByte();
        if (byte == '\n' && M().lastEndedInCarriageReturn && length == 0) {
            M().lastEndedInCarriageReturn = false;
            continue;
        }
        M().lastEndedInCarriageReturn = false;
        if (byte < 0 || byte == 0x1A) {
            M().inputEnded = true;
            continue;
        }
        if (byte == '\r' || byte == '\n') {
            M().lastEndedInCarriageReturn = byte == '\r';
            result = length;
            break;
        }
        if (length < kLineMax) {
            line[length++] = static_cast<char>(byte);
            line[length] = 0;
        }
    }
    M().log[request].name = line;
    Result(request, result);
    return result;
}
