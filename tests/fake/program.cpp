// The fake's program services: command line, environment, child programs,
// random numbers and the end of the program.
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

// The name is put in upper case; the names in the environment are compared
// exactly as they stand.
void GetEnvVar(const char* name, char* value) {
    std::string wanted = Upper(name);
    size_t request = Log(Op::GetEnvVar, name);
    std::string found;
    for (const auto& variable : M().environment)
        if (variable.first == wanted) {
            found = variable.second.substr(0, kEnvValueMax);
            break;
        }
    std::memcpy(value, found.c_str(), found.size() + 1);
    Result(request, static_cast<int32_t>(found.size()));
}

void RunProgram(const char* path, const char* commandLine) {
    std::string tail = std::string(commandLine).substr(0, kCommandMax);
    Log(Op::RunProgram, path, tail);
    if (M().child) M().child(path, tail);
}

void SeedRandom() {
    Log(Op::SeedRandom, "");
    M().generator = M().timeOfDay;
}

uint16_t RandomBelow(uint16_t n) {
    size_t request = Log(Op::RandomBelow, "", "", 0, n);
    uint16_t value;
    if (M().randomsUsed < M().randoms.size()) {
        value = static_cast<uint16_t>(M().randoms[M().randomsUsed++] % n);
    } else {
        M().generator = M().generator * 1103515245u + 12345u;
        value = static_cast<uint16_t>((M().generator >> 16) % n);
    }
    Result(request, value);
    return value;
}
