// A new installation from start to end, and the dialogue around it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/content.h"
#include "tests/support/host.h"

using namespace host;
using namespace spec;

namespace {

// Runs a freshly packed release in scratch directories with scripted answers, then checks exit
// code, printed text and the files left behind. The fixture generates the members once per test in
// source and packs them into target, where Install runs the release. Tests that loop over cases
// pack source again into a new directory each time, because a successful run deletes the release
// file. These sizes feed both the packing and the expected transcript, and the progress cases are
// worked out from them, so a change here must be carried over there.
const std::vector<long> ExampleSizes = {40000, 16384, 16385, 0, 1048576, 262144, 5, 100, 1, 2, 3, 4};

class NewInstallation : public ::testing::Test {
protected:
    void SetUp() override {
        members = MakeMembers(source, ExampleSizes);
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // release.
        ASSERT_EQ(Pack(source.path(), target.file("ZV-1057B.EXE")), 0);
    }
    // Works once per successful installation, since the release it starts is gone afterwards.
    Outcome Install(const std::string& answers, const std::vector<std::string>& args = {}) {
        return RunIn(target.path(), target.file("ZV-1057B.EXE"), args, answers);
    }
    // The members stay in source, so target holds only the release before a run and its listing
    // shows what the installer left.
    ScratchDir source, target;
    std::map<std::string, std::string> members;
};

TEST_F(NewInstallation, WritesTheWholeTranscriptAndTheTwelveMembersWithTheReleaseStamp) {
    Outcome outcome = Install("y\r\n");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(MaskLabels(outcome.output),
              CrLfLines({Banner, ""}) + NewPrompt + "\r\n" + ExtractionTranscript(ExampleSizes) + Closing);

    std::vector<std::string> expected(MemberNames.begin(), MemberNames.end());
    // The listing is compared as an ordered list, so the expected names must be in sorted order
    // too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(target.names(), expected) << "the release file is gone, nothing else is left";
    for (const auto& [name, bytes] : members) {
        EXPECT_EQ(target.read(name), bytes) << name;
        struct stat status;
        ASSERT_EQ(stat(target.file(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, support::ReleaseStampTime()) << name;
    }
}

// The worked examples of the progress line, as the user sees them.
TEST_F(NewInstallation, ShowsTheProgressLineOfEachMemberSize) {
    // Sixteen spaces and a carriage return wipe the progress text once a member is complete.
    const std::string blank = std::string(16, ' ') + "\r";
    const std::string output = Install("y\n").output;
    // Progress appears after each block of 16384 bytes except the last. 16384 bytes fit one block,
    // so only the blanking shows; 16385 leave 1 byte at 99.99%, which rounds to 100.0%; 262144
    // give 6.25% after one block, rounded up to 6.3%. ZV04 appears twice, for its first and last
    // progress text.
    const struct {
        std::string name, progress;
    } cases[] = {
        {"ZV.EXE", "23616  (41.0%)      \r7232  (81.9%)      \r" + blank},
        {"ZVUTIL.EXE", blank},
        {"ZV01\xFF.131", "1  (100.0%)      \r" + blank},
        {"ZV03\xFF.131", blank},
        {"ZV04\xFF.131", "1032192  (1.6%)      \r"},
        {"ZV04\xFF.131", "16384  (98.4%)      \r" + blank},
        {"ZV05\xFF.131", "245760  (6.3%)      \r"},
    };
    for (const auto& c : cases) {
        size_t at = output.find(c.name + "\r\n");
        ASSERT_NE(at, std::string::npos) << c.name;
        std::string after = output.substr(at + c.name.size() + 2);
        size_t next = after.find("\r\n");
        // The search stops at the next line end, so progress of a later member cannot satisfy the
        // case.
        EXPECT_NE(after.substr(0, next).find(c.progress), std::string::npos)
            << c.name << " lacks [" << c.progress << "]";
    }
}

// Only the first character of an answer counts; empty and foreign answers
// bring the same question again, with nothing written in between.
TEST_F(NewInstallation, AsksAgainUntilTheFirstCharacterIsYesOrNo) {
    // The prompts field counts every question asked, including one that meets the end of input.
    // Two empty lines therefore give 3 prompts, and " y" is refused because its first character is
    // a space. The end of input and a plain no finish with different messages.
    const struct {
        std::string answers;
        int prompts;
        int exitCode;
        std::string ending;
    } cases[] = {
        {"yes\n", 1, 0, ""},
        {"Y\n", 1, 0, ""},
        {"\n\nx\n y\ny\n", 5, 0, ""},
        {"nope\n", 1, 200, "\r\nRun ZV-1057B.EXE in the same directory ZV currently resides.\r\n"},
        {"\nN\n", 2, 200, "\r\nRun ZV-1057B.EXE in the same directory ZV currently resides.\r\n"},
        {"", 1, 200, "\r\nInstallation cancelled, no files changed.\r\n"},
        {"\n\n", 3, 200, "\r\nInstallation cancelled, no files changed.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        ScratchDir dir;
        ASSERT_EQ(Pack(source.path(), dir.file("ZV-1057B.EXE")), 0);
        std::string before = Snapshot(dir);
        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, c.answers);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        std::string dialogue = CrLfLines({Banner, ""});
        for (int i = 0; i < c.prompts; ++i) dialogue += NewPrompt;
        if (c.exitCode == 0) {
            // Two characters beyond the dialogue are compared, so the line end must follow the
            // last prompt directly and one prompt too many would fail.
            EXPECT_EQ(outcome.output.substr(0, dialogue.size() + 2), dialogue + "\r\n");
        } else {
            EXPECT_EQ(outcome.output, dialogue + c.ending);
            // The snapshot was taken after packing, so a refusal must also leave the release file
            // untouched.
            EXPECT_EQ(Snapshot(dir), before);
        }
    }
}

TEST_F(NewInstallation, RunsNormallyWithOnlyBlankArguments) {
    // One empty and one all-space argument: the installer has to judge arguments by their content,
    // not by their number.
    Outcome outcome = Install("y\n", {"", "   "});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output.substr(0, std::string(Banner).size()), Banner);
}

TEST_F(NewInstallation, FinishesWithTheNodelistAndTheObsoleteFiles) {
    // The after field lists what must remain besides the members. NODELIST.AUT is renamed only
    // while ZVNL.AUT is free; with both present, both stay. KEEP.DAT shows that the clean-up goes
    // by exact names and not by extension.
    const struct {
        std::vector<std::string> present;
        std::string note;
        std::vector<std::string> after;
    } cases[] = {
        {{}, "", {}},
        {{"NODELIST.AUT"}, "--- NOTE: NODELIST.AUT renamed to ZVNL.AUT\r\n", {"ZVNL.AUT"}},
        {{"NODELIST.AUT", "ZVNL.AUT"},
         "--- NOTE: NODELIST.AUT should be deleted\r\n",
         {"NODELIST.AUT", "ZVNL.AUT"}},
        {{"DATABASE.DAT", "DATABASE.IX", "ZVNODEL.DAT", "ZVNODEL.IX", "ZVQUEUE.DAT", "ZVQUEUE.IX",
          "KEEP.DAT"},
         "",
         {"KEEP.DAT"}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(Pack(source.path(), dir.file("ZV-1057B.EXE")), 0);
        for (const std::string& name : c.present) dir.write(name, "old " + name);
        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, "y\n");
        EXPECT_EQ(outcome.exitCode, 0);
        size_t closing = outcome.output.size() - Closing.size();
        EXPECT_EQ(outcome.output.substr(closing), Closing);
        // The 17 extra characters are the blanking of the last progress text. With an empty note
        // they must touch the closing text, which proves that no note was printed.
        EXPECT_EQ(outcome.output.substr(closing - c.note.size() - 17, c.note.size() + 17),
                  std::string(16, ' ') + "\r" + c.note);
        for (const std::string& name : c.after) EXPECT_TRUE(dir.exists(name)) << name;
        // The count catches leftovers the name checks miss: a remaining obsolete file or release
        // would make it too high.
        EXPECT_EQ(dir.names().size(), MemberNames.size() + c.after.size());
    }
}

// The release file goes only under its distributed name in the current
// directory, whichever file that is.
TEST_F(NewInstallation, DeletesTheReleaseFileOnlyUnderItsDistributedName) {
    ScratchDir dir;
    ASSERT_EQ(Pack(source.path(), dir.file("OTHER.EXE")), 0);
    Outcome outcome = RunIn(dir.path(), dir.file("OTHER.EXE"), {}, "y\n");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(dir.exists("OTHER.EXE"));

    ScratchDir other, elsewhere;
    ASSERT_EQ(Pack(source.path(), elsewhere.file("ZV-1057B.EXE")), 0);
    // The lower-case spelling shows that the name is matched without regard to case, while the
    // release actually running, in another directory, stays.
    other.write("zv-1057b.exe", "a file of that name");
    outcome = RunIn(other.path(), elsewhere.file("ZV-1057B.EXE"), {}, "y\n");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(other.exists("zv-1057b.exe"));
    EXPECT_TRUE(elsewhere.exists("ZV-1057B.EXE"));
}

// A member that cannot be written is no success: the release file and the
// obsolete files stay for a second run, which then completes.
TEST_F(NewInstallation, ReportsAMemberThatCannotBeWrittenAndKeepsTheReleaseFile) {
    target.write("ZVHELP.TXT", "old help");
    chmod(target.file("ZVHELP.TXT").c_str(), 0444);
    target.write("DATABASE.DAT", "old data");
    Outcome outcome = Install("y\n");
    EXPECT_EQ(outcome.exitCode, 200);
    std::string tail = std::string(16, ' ') + "\r*** Unable to write ZVHELP.TXT\r\n\r\n" +
                       "Installation incomplete - correct the problem and run ZV-1057B.EXE again.\r\n";
    // Without this guard the subtraction below would wrap around and substr would throw.
    ASSERT_GE(outcome.output.size(), tail.size());
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - tail.size()), tail);
    EXPECT_EQ(target.read("ZVHELP.TXT"), "old help");
    EXPECT_TRUE(target.exists("ZV-1057B.EXE"));
    EXPECT_TRUE(target.exists("DATABASE.DAT"));

    // The first run left ZV.EXE, so the second one is an upgrade.
    chmod(target.file("ZVHELP.TXT").c_str(), 0644);
    // Answer 1 picks the smallest backup, each c continues past a problem prompt, and y confirms
    // the installation. COMSPEC is unset, so the run has no command interpreter named for its
    // backup.
    outcome = RunIn(target.path(), target.file("ZV-1057B.EXE"), {}, "1\nc\nc\ny\n",
                    {{"COMSPEC", support::Unset}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(target.read("ZVHELP.TXT"), members["ZVHELP.TXT"]);
    EXPECT_FALSE(target.exists("ZV-1057B.EXE"));
    // The obsolete file goes only now, after a run in which every member was written.
    EXPECT_FALSE(target.exists("DATABASE.DAT"));
}

}  // namespace
