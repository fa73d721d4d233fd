// New installations in DOS, each compared with the host build's run of the
// same scenario: transcript, exit code and the files left behind.
#include <gtest/gtest.h>

#include "scenario.h"

using namespace dos;

namespace {

TEST(DosNewInstallation, ExtractsTheTwelveMembersAsTheHostBuildDoes) {
    Scenario scenario;
    scenario.answers = "y\r\n";
    Outcome outcome = ExpectSameOnBothSides(scenario);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.files, Members()) << "the release file is gone, the members are whole";
}

// The question is asked again on an empty or unaccepted line; n, the end
// of input and a refusal all leave the directory as it was.
TEST(DosNewInstallation, AnswersTheNewInstallationQuestionAsTheHostBuildDoes) {
    const struct {
        const char* answers;
        int exitCode;
    } cases[] = {
        {"Y\r\n", 0}, {"\r\n\r\ny\r\n", 0}, {"x\r\nmaybe\r\nyes\r\n", 0}, {"y", 0},
        {"n\r\n", 200}, {"N\r\n", 200}, {"", 200}, {"\r\n", 200}, {"\x1Ay\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        Scenario scenario;
        scenario.answers = c.answers;
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, c.exitCode);
    }
}

// Finishing: the nodelist is renamed or kept, old databases and the
// release's own name go, other files stay.
TEST(DosNewInstallation, FinishesWithTheNodelistAndTheObsoleteFilesAsTheHostBuildDoes) {
    const std::vector<std::pair<std::string, std::string>> obsolete = {
        {"DATABASE.DAT", "d"}, {"DATABASE.IX", "i"}, {"ZVNODEL.DAT", "n"}, {"ZVQUEUE.IX", "q"},
        {"KEEP.DAT", "kept"}};
    const struct {
        const char* how;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"nodelist renamed", {{"NODELIST.AUT", "nodes\r\n"}}},
        {"both nodelists kept", {{"NODELIST.AUT", "old\r\n"}, {"ZVNL.AUT", "new\r\n"}}},
        {"obsolete files", obsolete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario scenario;
        scenario.files = c.files;
        scenario.answers = "y\r\n";
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, 0);
    }
}

// Only ZV-1057B.EXE in the current directory is removed at the end.
TEST(DosNewInstallation, KeepsAReleaseStartedUnderAnotherNameOrFromElsewhere) {
    const struct {
        const char* name;
        bool elsewhere;
    } cases[] = {{"INSTALL.EXE", false}, {"ZV-1057B.EXE", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        scenario.releaseName = c.name;
        scenario.releaseElsewhere = c.elsewhere;
        scenario.answers = "y\r\n";
        Outcome outcome = ExpectSameOnBothSides(scenario);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.releaseLeftElsewhere, c.elsewhere);
    }
}

}  // namespace
