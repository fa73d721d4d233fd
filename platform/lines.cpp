// Line rules shared by both platforms; answer lines keep two facts across calls.
#include "platform/lines.h"

#include "platform/platform.h"

static bool InputEnded;
static bool LastEndedInCarriageReturn;

int16_t AssembleLine(char* line, ByteSource next) {
    int16_t length = 0;
    line[0] = 0;
    if (InputEnded) return EndOfInput;
    for (;;) {
        int16_t byte = next();
        if (byte == '\n' && LastEndedInCarriageReturn && length == 0) {
            LastEndedInCarriageReturn = false;
            continue;
        }
        LastEndedInCarriageReturn = false;
        if (byte < 0 || byte == 0x1A) {
            InputEnded = true;
            return length > 0 ? length : EndOfInput;
        }
        if (byte == '\r' || byte == '\n') {
            LastEndedInCarriageReturn = byte == '\r';
            return length;
        }
        if (length < kLineMax) {
            line[length++] = static_cast<char>(byte);
            line[length] = 0;
        }
    }
}

FirstLine FirstLineOf(const char* bytes, int16_t count, char* line) {
    line[0] = 0;
    if (count <= 0 || bytes[0] == 0x1A) return FirstLineAtEnd;
    int16_t length = 0;
    while (length < count && length < kLineMax && bytes[length] != '\r' && bytes[length] != 0x1A) {
        line[length] = bytes[length];
        ++length;
    }
    line[length] = 0;
    return FirstLineRead;
}
