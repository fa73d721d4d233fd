// Fixture of the stand-in tests: scratch directories and child runs with
// their output captured, in the directory and environment a test gives.
#ifndef ZV_TESTS_STANDINS_HARNESS_H
#define ZV_TESTS_STANDINS_HARNESS_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace standins_test {

// The built programs under test.
extern const std::string kZvCommand;  // the command interpreter
extern const std::string kDosBin;     // the directory holding pkzip
extern const std::string kZvScript;   // the ZV stand-in's source

const std::string kFF = "\xFF";

struct Outcome {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// A directory that is removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const;
    void makeDirectory(const std::string& name) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> names() const;  // sorted, without . and ..
    // Sets user.DOSATTRIB; false when the file system keeps no user attributes.
    bool setDosAttributes(const std::string& name, const std::string& value) const;

private:
    std::string path_;
};

// Runs argv in dir with the test's own environment changed by env (an
// empty value removes the variable), standard input empty.
Outcome RunIn(const std::string& dir, const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {});

// A PATH holding pkzip's directory in front of the system's programs.
std::string DosPath();

// Lines as the DOS console ends them.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace standins_test

#endif
