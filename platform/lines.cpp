// Line rules shared by every platform and by the fake of the unit tests;
// the caller keeps the two facts that answer lines carry across calls.
#include "platform/lines.h"

#include "platform/platform.h"

int16_t AssembleLine(LineState* state, char* line, ByteSource next) {
    int16_t length = 0;
    line[0] = 0;
    if (state->inputEnded) return kEndOfInput;
    for (;;) {
        int16_t byte = next();
        if (byte == '\n' && state->lastEndedInCarriageReturn && length == 0) {
            state->lastEndedInCarriageReturn = false;
            continue;
        }
        state->lastEndedInCarriageReturn = false;
        if (byte < 0 || byte == 0x1A) {
            state->inputEnded = true;
            return length > 0 ? length : kEndOfInput;
        }
        if (byte == '\r' || byte == '\n') {
            state->lastEndedInCarriageReturn = byte == '\r';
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
