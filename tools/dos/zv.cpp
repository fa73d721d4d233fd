// ZV, Zelvane's main program as a DOS stand-in: just enough of it for an
// upgrade, which first has it export the configuration with "ZV EXPORT
// FILE": the first line of ZELVANE.PRM, then the name of each *.DSI file.
// Any other call says so and ends.
#include "tools/dos/standin.h"

static void WriteLineTo(Handle handle, const char* text) {
    int16_t length = 0;
    while (text[length] != 0) ++length;
    WriteHandle(handle, length, text);
    WriteHandle(handle, 2, "\r\n");
}

static int Export(const char* target) {
    char version[kLineMax + 1];
    ReadFirstLine("ZELVANE.PRM", version);
    Handle out = CreateHandle(target);
    if (out < 0) {
        char line[kWordMax + 24];
        Append(Append(line, "ZV: cannot write "), target);
        WriteLine(line);
        return 1;
    }
    WriteLineTo(out, version);
    SearchRecord found;
    for (bool more = FindFirst("*.DSI", 0x20, &found); more; more = FindNext(&found))
        WriteLineTo(out, found.name);
    CloseHandle(out);
    return 0;
}

int main() {
    char verb[kWordMax + 1], target[kWordMax + 1], extra[kWordMax + 1];
    if (CommandWord(1, target) && !CommandWord(2, extra) && CommandWord(0, verb) &&
        SameIgnoringCase(verb, "EXPORT"))
        return Export(target);
    WriteLine("Zelvane: this copy only exports its configuration (ZV EXPORT FILE)");
    return 0;
}
