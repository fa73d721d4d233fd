// A scratch directory for each test, made the current directory, and small
// helpers that lay out files with the DOS attributes the platform honours.
#ifndef ZV_TESTS_POSIX_SCRATCH_H
#define ZV_TESTS_POSIX_SCRATCH_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

// How a fixture file is marked, in the ways a DOS attribute can arrive on
// POSIX: the owner write bit, or the user.DOSATTRIB extended attribute.
enum class Mark {
    Plain,         // an ordinary file, mode 0644
    ModeReadOnly,  // mode 0444
    XattrReadOnly, // user.DOSATTRIB "0x21", mode 0644
    SambaReadOnly, // "0x21", a NUL and Samba's binary record behind it
    Hidden,        // user.DOSATTRIB "0x02"
    System,        // user.DOSATTRIB "0x04"
    Archive,       // user.DOSATTRIB "0x20": nothing that matters to DOS
    Directory,     // a directory instead of a file
};
const char* MarkName(Mark mark);

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes name with the content and the mark; skips the test when the file
    // system keeps no user extended attributes and the mark needs one.
    void Make(const std::string& name, Mark mark, const std::string& content = "old content");

    std::string path_;  // the scratch directory, absolute

private:
    std::unique_ptr<support::ScratchDir> scratch_;
    std::string previous_;
};

// Make, then leave the test at once when making failed or was skipped.
#define MAKE_OR_RETURN(...)                          \
    do {                                             \
        Make(__VA_ARGS__);                           \
        if (HasFatalFailure() || IsSkipped()) return; \
    } while (0)

void WriteFile(const std::string& name, const std::string& content, mode_t mode = 0644);
std::string ReadFile(const std::string& name);  // "<missing>" when it cannot be read
inline std::vector<std::string> Entries() { return support::SortedNames("."); }
bool Exists(const std::string& name);           // lstat, exact name
mode_t ModeOf(const std::string& name);         // permission bits
time_t ModifiedAt(const std::string& name);
void SetModified(const std::string& name, time_t when);
bool IsRoot();

#endif
