// Faults inside the archiver: strace injects a fault into the Nth write of
// Info-ZIP's zip while pkzip has it make OLD-DATA.ZIP in a level-3 upgrade,
// for every N up to the first past zip's last write. Whatever the fault
// does to zip, the installer never takes a broken archive for a backup:
// either OLD-DATA.ZIP passes unzip -t and no question came, or the problem
// prompt came and A kept every old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "scenario.h"
#include "tests/support/content.h"
#include "tree.h"

using namespace robust;

namespace {

const std::string DataProblem = "*** Unable to create OLD-DATA.ZIP *** USER OPTION:  A)bort or C)ontinue?\r\n";

// zip as pkzip finds it on the PATH: the real one, traced, and for the data
// archive with the fault of the ZV_TEST_INJECTION variable. Its writes are
// counted in TRACE.
const char FaultyZip[] = R"(#!/bin/sh
case "$3" in
*OLD-DATA.ZIP)
  if [ -n "$ZV_TEST_INJECTION" ]; then
    exec /usr/bin/strace -f -qq -o /dev/null -e trace=write -e "inject=write:$ZV_TEST_INJECTION" /usr/bin/zip "$@"
  fi
  exec /usr/bin/strace -f -qq -o "$ZV_TEST_TRACE" -e trace=write /usr/bin/zip "$@" ;;
esac
exec /usr/bin/zip "$@"
)";


bool ArchiveTestsClean(const std::string& archive) {
    int status = system(("unzip -tq '" + archive + "' >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ArchiverFault : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StraceCanInject()) GTEST_SKIP() << "strace cannot inject faults here";
        tools.write("zip", FaultyZip);
        chmod(tools.file("zip").c_str(), 0755);
    }
    // A level-3 upgrade answered A at a problem prompt; without one, the
    // A is refused at the last question and the end of input declines it.
    Outcome Upgrade(const ScratchDir& dir, const std::string& injection) {
        PlaceOldInstallation(dir, PackedRelease().bytes);
        PlaceFile(dir.file("ZV.EXE"), host::ReadFile(ZV_STANDIN_MAIN));
        PlaceFile(dir.file("ZVNODEL.DAT"), support::Pattern(1 << 20, 2718281));
        return RunRelease(dir, "3\nA\n",
                          {{"COMSPEC", ZV_COMMAND},
                           {"PATH", std::string(ZV_DOSBIN) + ":" + tools.path() + ":" + getenv("PATH")},
                           {"ZV_TEST_INJECTION", injection},
                           {"ZV_TEST_TRACE", tools.file("trace")}});
    }
    ScratchDir tools;
};

TEST_F(ArchiverFault, AFaultAtAnyWriteOfZipIsNeverTakenForAWholeArchive) {
    // zip's writes in a run without a fault.
    long writes = 0;
    {
        ScratchDir dir;
        Outcome outcome = Upgrade(dir, "");
        ASSERT_EQ(outcome.output.find("*** Unable"), std::string::npos) << outcome.output;
        ASSERT_TRUE(ArchiveTestsClean(dir.file("OLD-DATA.ZIP")));
        std::string trace = tools.read("trace");
        for (size_t at = trace.find("write("); at != std::string::npos; at = trace.find("write(", at + 1)) ++writes;
        ASSERT_GT(writes, 10) << trace;
    }
    // Faults a real system gives. A write that reports bytes it never wrote
    // (strace's retval) is left out: zip cannot see it either, and the
    // archive it finishes is whole in its structure with a member damaged
    // inside, which only reading every member back would show.
    const struct {
        const char* fault;
        const char* from;  // "+": from the Nth write on
    } kinds[] = {{"signal=SIGKILL", ""}, {"signal=SIGINT", ""}, {"error=ENOSPC", ""},
                 {"error=ENOSPC", "+"},  {"error=EIO", ""}};
    long runs = 0, asked = 0;
    for (const auto& kind : kinds) {
        for (long n : Sample(1, writes + 1)) {
            const std::string injection = std::string(kind.fault) + ":when=" + std::to_string(n) + kind.from;
            SCOPED_TRACE(injection);
            ScratchDir dir;
            Outcome outcome = Upgrade(dir, injection);
            ++runs;
            EXPECT_EQ(outcome.exitCode, 200);
            EXPECT_EQ(outcome.output.find("*** Unable to create OLD-CFG.ZIP"), std::string::npos);
            if (outcome.output.find(DataProblem) != std::string::npos) {
                ++asked;
                const std::string aborted = DataProblem + "\r\nZelvane installation aborted.\r\n";
                ASSERT_GE(outcome.output.size(), aborted.size());
                EXPECT_EQ(outcome.output.substr(outcome.output.size() - aborted.size()), aborted);
            } else {
                EXPECT_TRUE(ArchiveTestsClean(dir.file("OLD-DATA.ZIP")))
                    << "taken for a backup, but no whole archive:\n" << outcome.output;
            }
            for (const std::string& name : OldProgramFiles) EXPECT_TRUE(dir.exists(name)) << name;
            EXPECT_TRUE(dir.read("ZVNODEL.DAT") == support::Pattern(1 << 20, 2718281));
            EXPECT_TRUE(dir.exists(ReleaseName));
        }
    }
    // The last point lies past zip's last write: that run needs no question.
    EXPECT_LT(asked, runs);
    Figure("zip writes in a data archive", writes);
    Figure("archiver faults injected", runs);
    Figure("archiver faults that brought the problem prompt", asked);
}

}  // namespace
