// zv-command, the command interpreter that COMSPEC names on a POSIX host:
// "zv-command /c WORD ARGS..." finds WORD as DOS would and runs it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/standins/directory.h"
#include "tools/standins/launch.h"

int main(int argc, char** argv) {
    std::string option = argc > 1 ? argv[1] : "";
    if (option != "/c" && option != "/C") {
        std::fputs("usage: zv-command /c COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    // As under DOS, "/c" with nothing after it is an empty command that
    // does nothing and succeeds.
    if (argc < 3 || argv[2][0] == 0) return 0;

    const char* searchPath = std::getenv("PATH");
    std::string program = standins::FindCommand(argv[2], searchPath == nullptr ? "" : searchPath);
    if (program.empty()) {
        // The console of a DOS program ends its lines with CR LF.
        std::fputs("Bad command or file name\r\n", stdout);
        return 1;
    }
    std::vector<std::string> args(argv + 3, argv + argc);
    return standins::RunAndWait(standins::CommandFor(program, args));
}
