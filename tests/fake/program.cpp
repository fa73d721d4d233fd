// The fake's program services: the command line, the program's path and
// the end of the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

int16_t ArgumentCount() {
    size_t request = Log(Op::ArgumentCount, "");
    Result(request, M().argumentCount);
    return M().argumentCount;
}

void ProgramPath(char* path) {
    std::string kept = M().programPath.substr(0, kPathMax);
    Log(Op::ProgramPath, kept);
    std::memcpy(path, kept.c_str(), kept.size() + 1);
}

void ExitProgram(int16_t code) {
    Log(Op::ExitProgram, "", "", 0, code);
    M().exitCode = code;
    if (M().exitJump == nullptr) {
        std::fprintf(stderr, "ExitProgram(%d) outside RunInFake\n", code);
        std::abort();
    }
    std::longjmp(*M().exitJump, 1);
}
