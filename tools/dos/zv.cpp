// ZV, Zelvane's main program as a DOS stand-in: just enough of it for an
// upgrade, which first has it export the configuration with "ZV EXPORT
// FILE": the first line of ZELVANE.PRM, then the name of each *.DSI file.
// Started without arguments, it does what the product's first start does
// after an installation: it names its own version in the first line of
// ZELVANE.PRM. Any other call says so and ends.
#include "tools/dos/standin.h"

// Code page 437: "\xE1" is the sharp s of the release name.
static const char Version[] = "Zelvane \xE1" "1057 Single-line";
static const char Parameters[] = "ZELVANE.PRM";
static const char NewParameters[] = "ZELVANE.$$$";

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
    for (bool more = FindFirst("*.DSI", kAttributeArchive, &found); more; more = FindNext(&found))
        WriteLineTo(out, found.name);
    CloseHandle(out);
    return 0;
}

// The version line, then everything after the old first line, into a new
// file that takes the old one's place only once it is whole.
static int Start() {
    Handle out = CreateHandle(NewParameters);
    if (out < 0) {
        WriteLine("ZV: cannot write ZELVANE.PRM");
        return 1;
    }
    WriteLineTo(out, Version);
    Handle in = OpenForReading(Parameters);
    if (in >= 0) {
        char buffer[512];
        bool firstLine = true;
        for (int16_t count; (count = ReadHandle(in, sizeof buffer, buffer)) > 0;) {
            int16_t from = 0;
            while (firstLine && from < count) {
                if (buffer[from++] == '\n') firstLine = false;
            }
            if (from < count) WriteHandle(out, static_cast<int16_t>(count - from), buffer + from);
        }
        CloseHandle(in);
    }
    CloseHandle(out);
    DeleteQuietly(Parameters);
    RenameFile(NewParameters, Parameters);
    char line[sizeof Version + 40];
    Append(Append(line, Version), ": ZELVANE.PRM now names this version");
    WriteLine(line);
    return 0;
}

int main() {
    char first[kWordMax + 1];
    if (!CommandWord(0, first)) return Start();
    char verb[kWordMax + 1], target[kWordMax + 1], extra[kWordMax + 1];
    if (CommandWord(1, target) && !CommandWord(2, extra) && CommandWord(0, verb) &&
        SameIgnoringCase(verb, "EXPORT"))
        return Export(target);
    WriteLine("Zelvane: this copy only exports its configuration (ZV EXPORT FILE)");
    return 0;
}
