// Fixture of the stand-in tests: the programs under test, scratch
// directories that keep DOS attributes, and runs with empty input.
#ifndef ZV_TESTS_STANDINS_HARNESS_H
#define ZV_TESTS_STANDINS_HARNESS_H

#include <map>
#include <string>
#include <vector>

#include "tests/spec/texts.h"
#include "tests/support/run.h"
#include "tests/support/scratch.h"

namespace standins_test {

// The built programs under test.
extern const std::string ZvCommand;  // the command interpreter
extern const std::string DosBin;     // the directory holding pkzip
extern const std::string ZvScript;   // the ZV stand-in's source

const std::string ByteFF = "\xFF";

using spec::CrLfLines;
using support::Outcome;

class ScratchDir : public support::ScratchDir {
public:
    ScratchDir() : support::ScratchDir("zv-standins") {}
    // Sets user.DOSATTRIB; false when the file system keeps no user attributes.
    bool setDosAttributes(const std::string& name, const std::string& value) const;
};

// Runs argv in dir with the test's own environment changed by env (a value
// of support::kUnset removes the variable), standard input empty.
inline Outcome RunIn(const std::string& dir, const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env = {}) {
    return support::RunIn(dir, argv, "", env);
}

// A PATH holding pkzip's directory in front of the system's programs.
std::string DosPath();

}  // namespace standins_test

#endif
