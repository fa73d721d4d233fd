// Refusals before the dialogue, and cancellation at the upgrade menu: one
// message, exit code 200, and the directory exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/host.h"

using namespace host;
using namespace spec;

namespace {

// One size is 0, so the set includes the empty case as well.
const std::vector<long> SmallSizes = {300, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5};

// GoogleTest builds a new fixture for each test, so the release is packed afresh every time. Tests
// run it from a scratch directory of their own and leave the packed one alone.
class Refusal : public ::testing::Test {
protected:
    void SetUp() override {
        MakeMembers(source, SmallSizes);
        ASSERT_EQ(Pack(source.path(), release), 0);
    }
    // Runs the release as ZV-1057B.EXE in dir and checks that only line came
    // out and nothing changed.
    void ExpectRefusal(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& line, const std::string& answers = "y\n") {
        // The snapshot comes after the caller's setup, so a changed mode or attribute belongs to
        // the state that must survive.
        std::string before = Snapshot(dir);
        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), args, answers);
        EXPECT_EQ(outcome.exitCode, 200);
        // The whole output is compared. The default answer is yes, so a run that wrongly went on
        // to ask would get its consent and fail here or at the snapshot.
        EXPECT_EQ(outcome.output, line + "\r\n");
        EXPECT_EQ(Snapshot(dir), before);
    }
    // Members are initialised in order of declaration: work must stay above release, whose
    // initialiser calls work.file().
    ScratchDir source, work;
    std::string release = work.file("release");
};

TEST_F(Refusal, RefusesAnyArgument) {
    // The last case puts an empty argument first, so looking at the first one's text alone would
    // not be enough.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"/"}, {"?"}, {"  x "}, {"", "-h"}}) {
        ScratchDir dir;
        ASSERT_EQ(system(("cp '" + release + "' '" + dir.file("ZV-1057B.EXE") + "'").c_str()), 0);
        ExpectRefusal(dir, args, "No parameters are applicable");
    }
}

TEST_F(Refusal, RefusesAReleaseFileThatIsReadOnly) {
    const struct {
        const char* how;
        bool modeBit;
        const char* attribute;
    } cases[] = {{"mode bit", true, nullptr}, {"DOS attribute", false, "0x21"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ScratchDir dir;
        ASSERT_EQ(system(("cp '" + release + "' '" + dir.file("ZV-1057B.EXE") + "'").c_str()), 0);
        // Mode 0555 drops the write bits but keeps the execute bits, so the file can still be
        // started.
        if (c.modeBit) chmod(dir.file("ZV-1057B.EXE").c_str(), 0555);
        // The size 4 counts the characters of "0x21" without the terminating null. A skip leaves
        // the whole test, but the mode bit case has already run by then.
        if (c.attribute &&
            setxattr(dir.file("ZV-1057B.EXE").c_str(), "user.DOSATTRIB", c.attribute, 4, 0) != 0)
            GTEST_SKIP() << "this file system keeps no user extended attributes";
        ExpectRefusal(dir, {}, "Unable to open release file");
    }
}

// The installer binary runs whatever follows it, so cut and lengthened
// releases can be started for real.
TEST_F(Refusal, RefusesAReleaseOfTheWrongLength) {
    const std::string bytes = ReadFile(release);
    // Each case keeps the first keep bytes and adds appended. The first two mark the boundary
    // between the messages: one byte less than the header is "empty", exactly the header is
    // "invalid".
    const struct {
        const char* how;
        size_t keep;
        std::string appended;
        const char* line;
    } cases[] = {
        {"shorter than the header", size_t(kHeaderSize) - 1, "", "Release file empty"},
        {"header only", size_t(kHeaderSize), "", "Release file invalid"},
        {"one byte cut", bytes.size() - 1, "", "Release file invalid"},
        {"one byte appended", bytes.size(), "x", "Release file invalid"},
        {"a block appended", bytes.size(), std::string(4096, '\0'), "Release file invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ScratchDir dir;
        dir.write("ZV-1057B.EXE", bytes.substr(0, c.keep) + c.appended);
        // The file is written here, not copied from an executable one, so it needs its execute
        // bits set before it can start.
        chmod(dir.file("ZV-1057B.EXE").c_str(), 0755);
        ExpectRefusal(dir, {}, c.line);
    }
}

// The menu takes 1, 2 or 3 as the level; everything else cancels.
TEST_F(Refusal, UpgradeMenuCancelsOnEveryOtherAnswer) {
    const std::string menu = MenuTranscript("Zelvane 1.31");
    const std::string prompt = "Which option do you desire? ";
    const std::string cancelled = "\r\nUpgrade cancelled, no files changed.\r\n";
    // An empty line repeats the prompt, and the end of input cancels. So "\n\n9\n" shows three
    // prompts, "\n" two and "" one. A leading space is not skipped: " 1\n" cancels.
    const struct {
        std::string answers;
        int prompts;
    } cases[] = {{"9\n", 1}, {"0\n", 1}, {"4\n", 1}, {"x\n", 1}, {" 1\n", 1},
                 {"\n\n9\n", 3}, {"", 1}, {"\n", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        ScratchDir dir;
        ASSERT_EQ(system(("cp '" + release + "' '" + dir.file("ZV-1057B.EXE") + "'").c_str()), 0);
        dir.write("ZV.EXE", "old program");
        // The menu is expected to show only the first line of this file.
        dir.write("ZELVANE.PRM", "Zelvane 1.31\r\nsecond line\r\n");
        std::string before = Snapshot(dir);
        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, c.answers);
        EXPECT_EQ(outcome.exitCode, 200);
        std::string expected = menu;
        for (int i = 0; i < c.prompts; ++i) expected += prompt;
        EXPECT_EQ(outcome.output, expected + cancelled);
        EXPECT_EQ(Snapshot(dir), before);
    }
}

// A directory or a hidden file named ZV.EXE is no installation.
TEST_F(Refusal, TakesAHiddenOrDirectoryZvExeAsNoInstallation) {
    for (bool hidden : {true, false}) {
        ScratchDir dir;
        ASSERT_EQ(system(("cp '" + release + "' '" + dir.file("ZV-1057B.EXE") + "'").c_str()), 0);
        if (hidden) {
            dir.write("ZV.EXE", "hidden");
            if (setxattr(dir.file("ZV.EXE").c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0)
                GTEST_SKIP() << "this file system keeps no user extended attributes";
        } else {
            ASSERT_EQ(mkdir(dir.file("ZV.EXE").c_str(), 0755), 0);
        }
        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, "n\n");
        EXPECT_EQ(outcome.exitCode, 200);
        // Cancelling the upgrade menu also exits with 200, so only this message proves that ZV.EXE
        // was not taken for an installation.
        EXPECT_NE(outcome.output.find("No Zelvane files found"), std::string::npos);
    }
}

}  // namespace
