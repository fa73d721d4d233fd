// Upgrades in DOS with COMMAND.COM as COMSPEC and the DOS stand-ins for ZV
// and PKZIP, compared with the host build's runs through its own command
// interpreter and PKZIP: transcript (children's lines aside), exit code,
// the files left, and the archives by their entries.
#include <gtest/gtest.h>

#include "scenario.h"

using namespace dos;

namespace {

// An installation with something for every backup level to save.
Scenario Installed(const std::string& answers) {
    Scenario scenario;
    scenario.files = {
        {"ZV.EXE", OldMainProgram},
        {"ZELVANE.PRM", "Zelvane 1.31 Single-line\r\nnode 1:201/1\r\n"},
        {"ZVNODE1.DSI", "session 1\r\n"},
        {"ZVMAILER.EXE", "old mailer"},
        {"ZVEDIT.OVR", "old editor overlay"},
        {"ZV01\xFF.131", "old overlay 1"},
        {"ZV00\xFF.131", "old overlay 0"},
        {"ZVUTIL.EXE", "old utilities"},
        {"ZVNODEL.DAT", "node database"},
        {"MSGS.IX", "message index"},
    };
    scenario.answers = answers;
    return scenario;
}

TEST(DosUpgrade, BacksUpAndInstallsAtEachLevelAsTheHostBuildDoes) {
    for (const char* level : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("level ") + level);
        Outcome outcome = ExpectSameOnBothSides(Installed(std::string(level) + "\r\ny\r\n"));
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.files.count("OLD-CFG.ZIP"), 1u);
        EXPECT_EQ(outcome.files.count("OLD-SOFT.ZIP"), level[0] >= '2' ? 1u : 0u);
        EXPECT_EQ(outcome.files.count("OLD-DATA.ZIP"), level[0] >= '3' ? 1u : 0u);
    }
}

// The last confirmation: asked again on an empty or unaccepted line; no,
// or the end of input, leaves the old version with its new archives.
TEST(DosUpgrade, AnswersTheLastChanceQuestionAsTheHostBuildDoes) {
    const struct {
        const char* answers;
        int exitCode;
    } cases[] = {{"2\r\nn\r\n", 200}, {"2\r\n", 200}, {"2\r\n\r\nx\r\nY\r\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        EXPECT_EQ(ExpectSameOnBothSides(Installed(c.answers)).exitCode, c.exitCode);
    }
}

// An earlier archive moves to the first name no file has, on a mounted
// directory as on the host; the name taken stays as it was.
TEST(DosUpgrade, KeepsAnEarlierArchiveUnderTheFirstFreeNameAsTheHostBuildDoes) {
    Scenario scenario = Installed("2\r\ny\r\n");
    scenario.files.push_back({"OLD-CFG.ZIP", "earlier configuration"});
    scenario.files.push_back({"OLD-CFG.Z01", "taken"});
    scenario.files.push_back({"OLD-SOFT.ZIP", "earlier software"});
    Outcome outcome = ExpectSameOnBothSides(scenario);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.files["OLD-CFG.Z01"], "taken");
    EXPECT_EQ(outcome.files["OLD-CFG.Z02"], "earlier configuration");
    EXPECT_EQ(outcome.files["OLD-SOFT.Z01"], "earlier software");
    EXPECT_EQ(outcome.files["OLD-CFG.ZIP"].rfind("<archive>", 0), 0u);
}

// A hidden, system or read-only earlier archive, which the search for
// ordinary files passes over, moves to the first free name too, on a FAT
// image as on the host, so PKZIP never replaces it (DOSBox 0.74 keeps the
// attribute rule of the search; DOSBox-X's kept-archive table shows the
// attributes travel along).
TEST(DosUpgrade, KeepsHiddenAndSystemEarlierArchivesOnAFatImageAsTheHostBuildDoes) {
    Scenario scenario = Installed("3\r\ny\r\n");
    scenario.onFatImage = true;
    scenario.files.push_back({"OLD-CFG.ZIP", "earlier configuration"});
    scenario.files.push_back({"OLD-SOFT.ZIP", "earlier software"});
    scenario.files.push_back({"OLD-DATA.ZIP", "earlier data"});
    scenario.attributes = {{"OLD-CFG.ZIP", "+h"}, {"OLD-SOFT.ZIP", "+s"}, {"OLD-DATA.ZIP", "+h +s +r"}};
    Outcome outcome = ExpectSameOnBothSides(scenario);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.files["OLD-CFG.Z01"], "earlier configuration");
    EXPECT_EQ(outcome.files["OLD-SOFT.Z01"], "earlier software");
    EXPECT_EQ(outcome.files["OLD-DATA.Z01"], "earlier data");
    for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"})
        EXPECT_EQ(outcome.files[archive].rfind("<archive>", 0), 0u) << archive;
}

// A file the child could not write (a directory is in its way) brings the
// A)bort or C)ontinue question, asked again until one of them is chosen.
TEST(DosUpgrade, AsksAbortOrContinueWhenAChildLeftNoFileAsTheHostBuildDoes) {
    const struct {
        const char* blocked;
        const char* answers;
        int exitCode;
    } cases[] = {
        {"ZELVANE.AUT", "1\r\na\r\n", 200},
        {"ZELVANE.AUT", "1\r\n\r\nx\r\nC\r\ny\r\n", 0},
        {"OLD-CFG.ZIP", "3\r\nA\r\n", 200},
        {"OLD-SOFT.ZIP", "2\r\nc\r\ny\r\n", 0},
        {"ZELVANE.AUT", "1\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.blocked) + " " + c.answers);
        Scenario scenario = Installed(c.answers);
        scenario.directories = {c.blocked};
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, c.exitCode);
    }
}

}  // namespace
