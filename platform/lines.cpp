// Line assembly shared by both consoles; it keeps two facts across calls.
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
