// The fake's environment and child programs: a child is whatever the
// test put in the machine, called with the path and the cut command tail.
#include <cstring>

#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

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
