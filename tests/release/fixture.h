// Shared fixture of the zv-release tests: a scratch directory with a small
// stand-in installer and the twelve members (names with the byte 0xFF made
// here, at run time), a way to run the tool, and the installer's own view
// of a release, decoded by the installer's reading code.
#ifndef ZV_TESTS_RELEASE_FIXTURE_H
#define ZV_TESTS_RELEASE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/spec/layout.h"
#include "tests/support/content.h"
#include "tests/support/run.h"
#include "tests/support/scratch.h"
#include "tools/release/fault.h"

using support::Outcome;

// The zv-release that the tests run: the build's, or the copy that the
// variable ZV_RELEASE_TOOL names (an unprivileged run takes a copy that its
// user can reach, wherever the build lies).
std::string ReleaseTool();

// How a run is made. Every run has a deadline (then it is killed and fails
// the test), a cap on the size of any file it writes, output included, and
// keeps at most kOutputKept bytes of each stream. Unlike support::RunIn it
// can set the umask and variables of the environment, put stderr on a
// terminal and be waited for later.
struct RunOptions {
    std::string cwd;
    std::string program = ReleaseTool();
    int deadlineMs = 60000;
    int64_t fileLimit = int64_t(64) << 20;  // a faulty producer fails instead of writing GiB
    int umask = 022;
    std::map<std::string, std::string> environment;  // set for the run, support::Unset removes
    bool stderrTerminal = false;             // stderr on a pseudo-terminal
    std::string stdoutPath;                  // stdout into this file instead of being kept
    std::string input;                       // standard input, never the test's own
};
const size_t kOutputKept = 1 << 20;

// A run that has been started and not yet waited for.
struct Running {
    int pid = -1;
    int outFd = -1, errFd = -1;
    int deadlineMs = 0;
};
Running StartTool(const std::vector<std::string>& args, const RunOptions& options = {});
Outcome Finish(Running& run);  // waits, killing the run at its deadline
Outcome RunTool(const std::vector<std::string>& args, const RunOptions& options);

// Runs `program` (zv-release unless told) with `args`, in `cwd` if given.
Outcome RunTool(const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& program = ReleaseTool());

// What a child of the test did: its exit code (128 + the signal that
// ended it) and what it wrote.
struct ChildEnd {
    int exitCode = -1;
    std::string output, errors;
};
// Runs `body` in a child of this test with the handlers of zv-release
// installed, its stdout and stderr kept in files in `scratch`; exit code
// 121 when `body` throws. The child is killed after ten seconds.
ChildEnd InChild(const std::string& scratch, const std::function<void()>& body);

// Makes the system calls `numbers` fail with `error` in this process from
// now on (a child of InChild); false where no seccomp filter can be set.
bool FailCalls(const std::vector<long>& numbers, int error);
// What `body` throws as a Failure, "" when it does not.
std::string FailureOf(const std::function<void()>& body);

inline std::string ReadBytes(const std::string& path) { return support::ReadFile(path); }
void WriteBytes(const std::string& path, const std::string& bytes);
void FlipByte(const std::string& path, int64_t offset, char mask = 0x01);  // XORs one byte in place
// Makes the program in front of the table none: its first bytes become
// "ZVHE" (5a 56 48 45), as no MZ or ELF program begins.
void SpoilProgram(const std::string& release);
// The environment of a run in which its input `name` fails or changes as
// failing_reads.cpp makes it (`name` empty for a fault of standard output).
std::map<std::string, std::string> FailingInput(const std::string& fault, const std::string& name = "");
using support::Pattern;  // repeatable bytes of every value
// A stand-in installer: an MZ program of `size` bytes (at least 32), its
// header declaring exactly that size, the rest Pattern(size, seed).
std::string StandInProgram(size_t size, uint32_t seed);
std::vector<std::string> SplitLines(const std::string& text);  // at LF, without it
std::string MemberName(int n);                    // the manifest name, 0xFF and all
std::string AsciiLower(const std::string& name);  // 0xFF and other bytes unchanged

// What the installer reads out of a release file with its own code.
struct InstallerView {
    bool valid = false;                 // ReleaseIsValid with the file's size
    std::vector<int32_t> offset, length;
    std::vector<uint8_t> key;
    std::vector<std::string> members;   // plain data of member n at n - 1
};
InstallerView ReadAsInstaller(const std::string& releaseBytes);

class ReleaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    // Writes the twelve members into dir under names made by `rename`.
    void MakeMembers(const std::string& dir, std::string (*rename)(const std::string&) = nullptr);
    // Packs the standard members with the stand-in installer into `out`.
    Outcome Pack(const std::string& out, const std::vector<std::string>& extra = {});
    std::string PackedBytes(uint64_t seed);  // packs into a fresh file and reads it back
    // Names of the entries of dir, sorted; "" for the scratch root.
    std::vector<std::string> Entries(const std::string& dir = "") const;

    std::unique_ptr<support::ScratchDir> scratch_;
    std::string root_;         // the scratch directory
    std::string members_;      // the twelve members under their manifest names
    std::string installer_;    // a 1,000-byte stand-in for zv-install
    std::vector<std::string> contents_;  // member n's bytes at n - 1
};

const int kMembers = spec::kMemberCount;

// The codes of the faults that verify finds in a release, in order, with
// its members compared against dir when one is given: what a refusal row
// asserts, so that a row faulted for another reason than it names fails.
std::vector<FaultCode> FaultCodes(const std::string& release, const std::string& dir = "");

// A fault's code in a failed expectation, by its number in fault.h.
inline void PrintTo(FaultCode code, std::ostream* out) { *out << "FaultCode " << static_cast<int>(code); }

#endif
