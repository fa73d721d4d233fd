// The command line, the program's own path, and the way out.
#include <unistd.h>

#include "platform/posix/posix.h"

static int ArgumentTotal;
static char** Arguments;

void RememberArguments(int argc, char** argv) {
    ArgumentTotal = argc;
    Arguments = argv;
}

// Words are counted as in a DOS command tail, in all argument strings
// together, so that "" or "  " count as no argument, as a tail of blanks does.
int16_t ArgumentCount() {
    int16_t words = 0;
    for (int i = 1; i < ArgumentTotal; ++i) {
        bool inWord = false;
        for (const unsigned char* c = reinterpret_cast<unsigned char*>(Arguments[i]); *c; ++c) {
            bool wordByte = IsWordByte(*c);
            if (wordByte && !inWord && words < INT16_MAX) ++words;
            inWord = wordByte;
        }
    }
    return words;
}

// A path that does not fit the DOS limit is no path: a cut one would name
// another file.
void ProgramPath(char* path) {
    ssize_t length = readlink("/proc/self/exe", path, kPathMax + 1);
    if (length < 0 || length > kPathMax) length = 0;
    path[length] = 0;
}

void ExitProgram(int16_t code) { _exit(code); }
