// The backup phase of an upgrade, run through the whole installer: the
// transcript of each level, the children's command lines, the problem
// prompt, the second free-space check, the last confirmation and the
// removal of the old program files.
#include <functional>

#include "tests/unit/fixture.h"

namespace unit {
namespace {

std::string Problem(const std::string& problem) {
    return "*** Unable to " + problem + " *** USER OPTION:  A)bort or C)ontinue?\r\n";
}
const char Continuing[] = "\r\nInstallation continuing, disregarding problem.\r\n\r\n";
const char Aborted[] = "\r\nZelvane installation aborted.\r\n";
const char Unchanged[] = "Zelvane installation aborted - Existing version unchanged.\r\n";
const std::string Phase2End = std::string("\r\n") + Phase2 + "\r\n\r\n";

class BackupTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        PlaceRelease();
        AddOldInstallation();
        AddFile("POINTS.DSI", std::string("dsi"));
        SetChild();
    }
    // What the phase wrote: from the menu answer to the first label line.
    std::string Phase() const {
        const std::string& out = M().output;
        size_t start = out.rfind(MenuPrompt);
        if (start == std::string::npos) return "<no menu>";
        start += std::string(MenuPrompt).size();
        size_t end = out.find("ZV.EXE\r\n", start);
        end = end == std::string::npos ? out.size() : end - 19;
        return out.substr(start, end - start);
    }
    bool OldInstallationIntact() const {
        for (const std::string& name : OldProgramFiles)
            if (!Exists(name)) return false;
        return true;
    }
    std::vector<std::pair<std::string, std::string>> Children() const {
        std::vector<std::pair<std::string, std::string>> runs;
        for (const Request& request : Requests(Op::RunProgram)) runs.push_back({request.name, request.text});
        return runs;
    }
};

std::string PhaseStart(char level) {
    return Lines({"", std::string("PHASE 1 - Creating level ") + level + " backup", "",
                  "--- Export configuration"});
}

struct LevelCase {
    char level;
    std::vector<std::string> announcements;
    std::vector<std::string> commands;
};

class BackupLevelTest : public BackupTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(BackupLevelTest, ExportsAndArchivesWhatTheLevelSaves) {
    const LevelCase& c = GetParam();
    EXPECT_EQ(Run(std::string(1, c.level) + "\r\ny\r\n"), 0);

    std::string expected = PhaseStart(c.level) + ChildOutput;
    for (const std::string& announcement : c.announcements) expected += announcement + "\r\n" + ChildOutput;
    expected += std::string("\r\n\r\n") + LastChance + Phase2End;
    EXPECT_EQ(Phase(), expected);

    std::vector<std::pair<std::string, std::string>> expectedRuns;
    for (const std::string& command : c.commands) expectedRuns.push_back({"C:\\COMMAND.COM", command});
    EXPECT_EQ(Children(), expectedRuns);
    EXPECT_TRUE(Exists("ZELVANE.AUT"));
    EXPECT_TRUE(Exists("OLD-CFG.ZIP"));
    EXPECT_EQ(Exists("OLD-SOFT.ZIP"), c.level >= '2');
    EXPECT_EQ(Exists("OLD-DATA.ZIP"), c.level == '3');
}

const char Cfg[] = "--- Saving Configuration in OLD-CFG.ZIP";
const char Soft[] = "--- Saving software in OLD-SOFT.ZIP";
const char Data[] = "--- Saving data files in OLD-DATA.ZIP";
const char Export[] = "/c ZV EXPORT ZELVANE.AUT";
const char CfgZip[] = "/c PKZIP OLD-CFG.ZIP *.AUT *.DSI";
const char SoftZip[] = "/c PKZIP OLD-SOFT.ZIP ZV.EXE ZVMAILER.EXE ZVEDIT.EXE ZV*.OVR ZV0??.131";
const char DataZip[] = "/c PKZIP OLD-DATA.ZIP *.DAT *.IX ZELVANE.*";

INSTANTIATE_TEST_SUITE_P(Levels, BackupLevelTest,
                         ::testing::Values(LevelCase{'1', {Cfg}, {Export, CfgZip}},
                                           LevelCase{'2', {Cfg, Soft}, {Export, CfgZip, SoftZip}},
                                           LevelCase{'3', {Cfg, Soft, Data},
                                                     {Export, CfgZip, SoftZip, DataZip}}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return std::string("Level") + info.param.level;
                         });

// The interpreter is looked up before every run, so a change by one child
// is seen by the next.
TEST_F(BackupTest, InterpreterIsLookedUpForEachRun) {
    auto archiving = M().child;
    M().child = [archiving](const std::string& path, const std::string& commandLine) {
        archiving(path, commandLine);
        M().environment[0].second = "D:\\4DOS.COM";
    };
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);

    EXPECT_EQ(Children(), (std::vector<std::pair<std::string, std::string>>{
                              {"C:\\COMMAND.COM", Export}, {"D:\\4DOS.COM", CfgZip}}));
    std::vector<Op> order;
    for (const Request& request : M().log) {
        if (request.op == Op::GetEnvVar) {
            EXPECT_EQ(request.name, "COMSPEC");
        }
        if (request.op == Op::GetEnvVar || request.op == Op::RunProgram) order.push_back(request.op);
    }
    EXPECT_EQ(order, (std::vector<Op>{Op::GetEnvVar, Op::RunProgram, Op::GetEnvVar, Op::RunProgram}));
}

class NoInterpreterTest : public BackupTest, public ::testing::WithParamInterface<const char*> {};

// Without an interpreter nothing runs, and every expected file is missing.
TEST_P(NoInterpreterTest, EveryFileIsReportedAndContinueGoesOn) {
    if (GetParam() == nullptr)
        M().environment.erase(M().environment.begin());
    else
        M().environment[0].second = GetParam();

    EXPECT_EQ(Run("3\r\nc\r\nc\r\nC\r\nc\r\ny\r\n"), 0);

    EXPECT_TRUE(Requests(Op::RunProgram).empty());
    EXPECT_EQ(Phase(), PhaseStart('3') + "\r\n" + Problem("find ZELVANE.AUT") + Continuing + Cfg +
                           "\r\n\r\n" + Problem("create OLD-CFG.ZIP") + Continuing + Soft +
                           "\r\n\r\n" + Problem("create OLD-SOFT.ZIP") + Continuing + Data +
                           "\r\n\r\n" + Problem("create OLD-DATA.ZIP") + Continuing + "\r\n\r\n" +
                           LastChance + Phase2End);
}

INSTANTIATE_TEST_SUITE_P(Comspec, NoInterpreterTest, ::testing::Values(nullptr, ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == nullptr ? "Unset" : "Empty");
                         });

TEST_F(BackupTest, EarlierExportSatisfiesTheSearch) {
    AddFile("ZELVANE.AUT", std::string("earlier"));
    SetChild(false, true);
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);
    EXPECT_EQ(Count(M().output, "*** Unable to"), 0u);
    EXPECT_EQ(Content("ZELVANE.AUT"), "earlier");
    for (const std::string& name : Names(Op::DeleteQuietly)) EXPECT_NE(name, "ZELVANE.AUT");
}

TEST_F(BackupTest, EarlierArchiveIsRemovedBeforeTheArchiverRuns) {
    AddFile("OLD-CFG.ZIP", std::string("earlier"));
    SetChild(true, false);
    EXPECT_EQ(Run("1\r\nc\r\ny\r\n"), 0);

    size_t deleted = 0, archived = 0;
    for (size_t i = 0; i < M().log.size(); ++i) {
        if (M().log[i].op == Op::DeleteQuietly && M().log[i].name == "OLD-CFG.ZIP") deleted = i;
        if (M().log[i].op == Op::RunProgram && M().log[i].text == CfgZip) archived = i;
    }
    ASSERT_GT(archived, 0u);
    EXPECT_LT(deleted, archived);
    EXPECT_GT(deleted, 0u);
    EXPECT_EQ(Count(M().output, Problem("create OLD-CFG.ZIP")), 1u);
    EXPECT_FALSE(Exists("OLD-CFG.ZIP"));
}

struct AnswerCase {
    const char* name;
    std::string answers;
    int prompts;
    bool goesOn;
};

class ProblemPromptTest : public BackupTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ProblemPromptTest, AbortOrContinueByFirstCharacter) {
    const AnswerCase& c = GetParam();
    SetChild(false, true);
    int code = Run("1\r\n" + c.answers + (c.goesOn ? "y\r\n" : ""));

    std::string asked = PhaseStart('1') + ChildOutput + "\r\n" + Repeat(Problem("find ZELVANE.AUT"), c.prompts);
    if (c.goesOn) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Phase(), asked + Continuing + Cfg + "\r\n" + ChildOutput + "\r\n\r\n" + LastChance +
                               Phase2End);
    } else {
        EXPECT_EQ(code, 200);
        EXPECT_EQ(Phase(), asked + Aborted);
        EXPECT_TRUE(OldInstallationIntact());
        EXPECT_TRUE(Requests(Op::CreateHandle).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProblemPromptTest,
    ::testing::Values(AnswerCase{"LowerC", "c\r\n", 1, true}, AnswerCase{"UpperC", "C\r\n", 1, true},
                      AnswerCase{"Continue", "continue\r\n", 1, true},
                      AnswerCase{"LongLine", "c" + std::string(299, 'x') + "\r\n", 1, true},
                      AnswerCase{"LowerA", "a\r\n", 1, false}, AnswerCase{"UpperA", "A\r\n", 1, false},
                      AnswerCase{"Abort", "abort\r\n", 1, false},
                      AnswerCase{"EmptyLineAsksAgain", "\r\nc\r\n", 2, true},
                      AnswerCase{"BlankFirstAsksAgain", " c\r\na\r\n", 2, false},
                      AnswerCase{"OtherLetterAsksAgain", "x\r\ny\r\nc\r\n", 3, true},
                      AnswerCase{"EmptyLineThenEnd", "\r\n", 2, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

class LastChanceTest : public BackupTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LastChanceTest, YesOrNoByFirstCharacter) {
    const AnswerCase& c = GetParam();
    int code = Run("1\r\n" + c.answers);

    std::string asked = PhaseStart('1') + ChildOutput + Cfg + "\r\n" + ChildOutput + "\r\n\r\n" +
                        Repeat(LastChance, c.prompts);
    if (c.goesOn) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Phase(), asked + Phase2End);
    } else {
        EXPECT_EQ(code, 200);
        EXPECT_EQ(Phase(), asked + Unchanged);
        EXPECT_TRUE(OldInstallationIntact());
        EXPECT_TRUE(Exists("ZELVANE.AUT"));
        EXPECT_TRUE(Exists("OLD-CFG.ZIP"));
        EXPECT_TRUE(Requests(Op::CreateHandle).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LastChanceTest,
    ::testing::Values(AnswerCase{"LowerY", "y\r\n", 1, true}, AnswerCase{"UpperY", "Y\r\n", 1, true},
                      AnswerCase{"Yes", "yes\r\n", 1, true},
                      AnswerCase{"LongLine", std::string(300, 'y') + "\r\n", 1, true},
                      AnswerCase{"LowerN", "n\r\n", 1, false}, AnswerCase{"UpperN", "N\r\n", 1, false},
                      AnswerCase{"No", "no\r\n", 1, false},
                      AnswerCase{"EmptyLineAsksAgain", "\r\ny\r\n", 2, true},
                      AnswerCase{"OtherLetterAsksAgain", "x\r\nn\r\n", 2, false},
                      AnswerCase{"BlankFirstAsksAgain", " y\r\ny\r\n", 2, true},
                      AnswerCase{"LetterThenEnd", "c\r\n", 2, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct SecondCheck {
    const char* name;
    int32_t reading;  // the free space once the archives are written
    bool refused;
    int figure;
};

class SecondCheckTest : public BackupTest, public ::testing::WithParamInterface<SecondCheck> {};

// The same release size and replaced files as at start-up, with the new
// reading: 36,134 + 65,536 against the reading + 9 x 1,024.
TEST_P(SecondCheckTest, RefusesBeforeTheLastQuestion) {
    M().freeSpace = {100000000, GetParam().reading};
    int code = Run("2\r\ny\r\n");
    std::string archived = PhaseStart('2') + ChildOutput + Cfg + "\r\n" + ChildOutput + Soft + "\r\n" +
                           ChildOutput + "\r\n\r\n";
    if (GetParam().refused) {
        EXPECT_EQ(code, 200);
        EXPECT_EQ(Phase(), archived + Lines({"Insufficient disk space, an additional " +
                                             std::to_string(GetParam().figure) + "k is required."}));
        EXPECT_TRUE(OldInstallationIntact());
        EXPECT_EQ(Names(Op::DeleteQuietly), (std::vector<std::string>{"OLD-CFG.ZIP", "OLD-SOFT.ZIP"}));
        EXPECT_EQ(Requests(Op::FreeSpace).size(), 3u);
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Phase(), archived + LastChance + Phase2End);
        EXPECT_EQ(Requests(Op::FreeSpace).size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, SecondCheckTest,
                         ::testing::Values(SecondCheck{"NoRoomLeft", 0, true, 90},
                                           SecondCheck{"OneByteShort", 101670 - 9216 - 1, true, 0},
                                           SecondCheck{"JustEnough", 101670 - 9216, false, 0}),
                         [](const ::testing::TestParamInfo<SecondCheck>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BackupTest, OldProgramFilesAreRemovedInOrderAfterYes) {
    AddFile("ZVEDIT.OVR", std::string("kept"), kReadOnly);
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);

    size_t answered = 0, phase2 = 0;
    for (size_t i = 0; i < M().log.size(); ++i) {
        if (M().log[i].op == Op::ReadLine) answered = i;
        if (M().log[i].op == Op::WriteLine && M().log[i].name == Phase2) phase2 = i;
    }
    std::vector<std::string> removed;
    for (size_t i = answered; i < phase2; ++i)
        if (M().log[i].op == Op::DeleteQuietly) removed.push_back(M().log[i].name);
    EXPECT_EQ(removed, OldProgramFiles);

    // Six have no successor in the release; the read-only one stays silently.
    for (const char* gone : {"ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE", "ZV00\xFF.131", "ZV02\xFF.131"})
        EXPECT_FALSE(Exists(gone)) << gone;
    EXPECT_EQ(Content("ZVEDIT.OVR"), "kept");
    EXPECT_EQ(Find("ZV.EXE")->data, members[0]);
    EXPECT_TRUE(Exists("ZELVANE.AUT"));
    EXPECT_TRUE(Exists("OLD-CFG.ZIP"));
}

struct EndCase {
    const char* name;
    bool installed;
    bool exports;
    std::string input;
    std::string prompt;
    std::string tail;
};

class EndOfInputTest : public InstallerTest, public ::testing::WithParamInterface<EndCase> {};

// Every question counts as declined when input ends: one prompt, its
// declining message, exit code 200, nothing on disk changed.
TEST_P(EndOfInputTest, DeclinesTheQuestionOnce) {
    const EndCase& c = GetParam();
    PlaceRelease();
    if (c.installed) AddOldInstallation();
    SetChild(c.exports, true);

    EXPECT_EQ(Run(c.input), 200);

    const std::string& out = M().output;
    EXPECT_EQ(Count(out, c.prompt), 1u);
    ASSERT_GE(out.size(), c.tail.size());
    EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
    EXPECT_TRUE(Requests(Op::CreateHandle).empty());
    for (const std::string& name : OldProgramFiles) EXPECT_EQ(Exists(name), c.installed) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Questions, EndOfInputTest,
    ::testing::Values(
        EndCase{"NewInstallation", false, true, "", NewPrompt,
                NewPrompt + Lines({"", "Installation cancelled, no files changed."})},
        EndCase{"Menu", true, true, "", MenuPrompt,
                MenuPrompt + Lines({"", "Upgrade cancelled, no files changed."})},
        EndCase{"ProblemPrompt", true, false, "2\r\n", Problem("find ZELVANE.AUT"),
                Problem("find ZELVANE.AUT") + Aborted},
        EndCase{"LastChance", true, true, "2\r\n", LastChance, std::string(LastChance) + Unchanged}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
