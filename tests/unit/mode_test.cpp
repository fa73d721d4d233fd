// The mode dialogue on its own: presence of ZV.EXE, the version shown, and
// the answer rules of the menu and of the new-installation question.
#include <functional>

#include "tests/unit/fixture.h"
#include "upgrade/mode.h"

namespace unit {
namespace {

// Runs ChooseBackupLevel on the fake machine and compares the exit code, the level and the
// transcript with each case. A test first calls Reset, then adds the files that steer the
// dialogue, then calls Choose, which supplies the input and leaves the answer in Level. Level is a
// global so that the lambda without captures can set it. With ZV.EXE found the upgrade menu
// appears, without it the new-installation question.
char Level;

int Choose(const std::string& input) {
    M().input = input;
    // Cleared so that a run that ends the program early cannot leave the level of an earlier case
    // behind.
    Level = 0;
    // Gives kReturned when the lambda runs to its end, and the program's exit code, here 200, when
    // the dialogue ends the program.
    return RunInFake([] { Level = ChooseBackupLevel(); });
}

std::string UpgradeScreen(const std::string& version) {
    return CrLfLines({"", "Zelvane \"" + version + "\" already installed.", "",
                  "How would you like to proceed with the upgrade?", "",
                  "   1)  Backup the configuration, then replace software.",
                  "   2)  Backup the software and configuration first.",
                  "   3)  Backup the software, configuration and data files first.", "",
                  "   9)  CANCEL UPGRADE, Make no changes to anything.", "", ""});
}

// Shared by the menu and the new-installation question. The latter also uses level as a label for
// how the dialogue ended, explained at its cases.
struct AnswerCase {
    const char* name;
    std::string input;
    char level;   // returned, or 0 when the program ended with 200
    int prompts;  // how often the prompt was written, back to back
};

class MenuTest : public ::testing::TestWithParam<AnswerCase> {
protected:
    // ZV.EXE brings up the menu, and ZELVANE.PRM supplies the 1.31 that the expected screen shows.
    void SetUp() override {
        Reset();
        AddFile("ZV.EXE", std::string("old"));
        AddFile("ZELVANE.PRM", std::string("1.31\r\n"));
    }
};

TEST_P(MenuTest, FirstCharacterChoosesOrCancels) {
    const AnswerCase& c = GetParam();
    int code = Choose(c.input);
    std::string screen = UpgradeScreen("1.31") + Repeat(MenuPrompt, c.prompts);
    if (c.level != 0) {
        EXPECT_EQ(code, kReturned);
        EXPECT_EQ(Level, c.level);
        EXPECT_EQ(M().output, screen);
    } else {
        EXPECT_EQ(code, 200);
        EXPECT_EQ(M().output, screen + CrLfLines({"", "Upgrade cancelled, no files changed."}));
    }
    EXPECT_EQ(Requests(Op::ReadLine).size(), static_cast<size_t>(c.prompts));
    EXPECT_TRUE(Changes().empty());
}

// Only the first character counts, so "32" chooses 3 and a leading blank cancels. An empty line
// asks again: "\r\n\n\r2\r\n" holds three of them, ended by CR LF, LF and CR, so the 2 answers the
// fourth prompt. The end of the input cancels instead, and Ctrl-Z counts as that end, so the 1
// behind it is not taken. Its literal is split because "\x1A1" would be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Answers, MenuTest,
    ::testing::Values(AnswerCase{"One", "1\r\n", '1', 1}, AnswerCase{"Two", "2\n", '2', 1},
                      AnswerCase{"ThreeWithoutLineEnd", "3", '3', 1},
                      AnswerCase{"OneAbc", "1abc\r\n", '1', 1}, AnswerCase{"ThirtyTwo", "32\r\n", '3', 1},
                      AnswerCase{"EmptyLinesAskAgain", "\r\n\n\r2\r\n", '2', 4},
                      AnswerCase{"Nine", "9\r\n", 0, 1}, AnswerCase{"Zero", "0\r\n", 0, 1},
                      AnswerCase{"Four", "4\r\n", 0, 1}, AnswerCase{"Letter", "x\r\n", 0, 1},
                      AnswerCase{"BlankThenOne", " 1\r\n", 0, 1},
                      AnswerCase{"EmptyLineThenEnd", "\r\n", 0, 2},
                      AnswerCase{"CtrlZEndsInput", "\x1A" "1\r\n", 0, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Leaves out ZV.EXE, so the dialogue asks whether this is a new installation. The version file is
// present to show that it neither brings up the menu nor gets displayed.
class NewInstallationTest : public ::testing::TestWithParam<AnswerCase> {
protected:
    void SetUp() override {
        Reset();
        AddFile("ZELVANE.PRM", std::string("1.31\r\n"));  // no part in the decision
    }
};

const char RunElsewhere[] = "Run ZV-1057B.EXE in the same directory ZV currently resides.";
const char NewCancelled[] = "Installation cancelled, no files changed.";

TEST_P(NewInstallationTest, YesOrNoDecides) {
    const AnswerCase& c = GetParam();
    int code = Choose(c.input);
    std::string screen = CrLfLines({""}) + Repeat(NewPrompt, c.prompts);
    if (c.level == '0') {
        EXPECT_EQ(code, kReturned);
        EXPECT_EQ(Level, '0');
        EXPECT_EQ(M().output, screen);
    } else {
        EXPECT_EQ(code, 200);
        EXPECT_EQ(M().output, screen + CrLfLines({"", c.level == 'n' ? RunElsewhere : NewCancelled}));
    }
    EXPECT_EQ(Count(M().output, "1.31"), 0u);
    EXPECT_TRUE(Changes().empty());
}

// level: '0' confirmed, 'n' declined, 'e' input ended.
INSTANTIATE_TEST_SUITE_P(
    Answers, NewInstallationTest,
    ::testing::Values(AnswerCase{"LowerY", "y\r\n", '0', 1}, AnswerCase{"UpperY", "Y\r\n", '0', 1},
                      AnswerCase{"Yes", "yes\r\n", '0', 1}, AnswerCase{"LowerN", "n\r\n", 'n', 1},
                      AnswerCase{"UpperN", "N\r\n", 'n', 1}, AnswerCase{"Nope", "nope\r\n", 'n', 1},
                      AnswerCase{"LetterAsksAgain", "x\r\ny\r\n", '0', 2},
                      AnswerCase{"BlankFirstAsksAgain", " y\r\nn\r\n", 'n', 2},
                      AnswerCase{"EmptyLinesAskAgain", "\r\n\r\ny\r\n", '0', 3},
                      AnswerCase{"LetterThenEnd", "x\r\n", 'e', 2}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// setUp prepares ZELVANE.PRM and runs after Reset, which would otherwise wipe its file; shown is
// the text expected between the quotes.
struct VersionCase {
    const char* name;
    std::function<void()> setUp;
    std::string shown;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, ShowsTheFirstLineOrUnknown) {
    Reset();
    AddFile("ZV.EXE", std::string("old"));
    GetParam().setUp();
    // The 9 cancels at the first prompt, so the run ends with 200 whatever the version file holds.
    EXPECT_EQ(Choose("9\r\n"), 200);
    // Compares only the start of the transcript, up to the prompt. The closing quote is part of
    // it, so a version with surplus characters fails too. If the output is shorter, substr returns
    // what there is and the comparison fails.
    EXPECT_EQ(M().output.substr(0, UpgradeScreen(GetParam().shown).size()),
              UpgradeScreen(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Files, VersionTest,
    ::testing::Values(
        VersionCase{"Absent", [] {}, "Unknown"},
        VersionCase{"EmptyFile", [] { AddFile("ZELVANE.PRM", std::string()); }, "Unknown"},
        VersionCase{"CtrlZFirst", [] { AddFile("ZELVANE.PRM", std::string("\x1A" "1.31")); }, "Unknown"},
        VersionCase{"Directory", [] { AddDirectory("ZELVANE.PRM"); }, "Unknown"},
        VersionCase{"EmptyFirstLine", [] { AddFile("ZELVANE.PRM", std::string("\r\n1.31\r\n")); }, ""},
        VersionCase{"ReadOnly", [] { AddFile("ZELVANE.PRM", std::string("1.31 RO\r\n"), kAttributeReadOnly); },
                    "1.31 RO"},
        VersionCase{"LongFirstLine",
                    [] { AddFile("ZELVANE.PRM", std::string(300, 'v') + "\r\n"); },
                    std::string(255, 'v')}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// installed tells which dialogue to expect: the menu if true, the new-installation question if
// false.
struct PresenceCase {
    const char* name;
    std::string file;
    uint8_t attributes;
    bool installed;
};

class PresenceTest : public ::testing::TestWithParam<PresenceCase> {};

// Only an ordinary file found by the search means an upgrade.
TEST_P(PresenceTest, MainProgramDecidesTheMode) {
    Reset();
    AddFile(GetParam().file, std::string("old"), GetParam().attributes);
    // Empty input is enough, since the text that tells the dialogues apart is written before the
    // first answer is read.
    Choose("");
    // Drops the CR LF of the blank line that opens both dialogues.
    std::string second = M().output.substr(2);
    // rfind with position 0 tests for a prefix. The version is "Unknown" because no ZELVANE.PRM is
    // added here.
    EXPECT_EQ(second.rfind(GetParam().installed ? "Zelvane \"Unknown\"" : NewPrompt, 0), 0u)
        << M().output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PresenceTest,
    ::testing::Values(PresenceCase{"Ordinary", "ZV.EXE", kAttributeArchive, true},
                      PresenceCase{"NoArchiveBit", "ZV.EXE", 0, true},
                      PresenceCase{"ReadOnly", "ZV.EXE", kAttributeReadOnly, true},
                      PresenceCase{"LowerCase", "zv.exe", kAttributeArchive, true},
                      PresenceCase{"Hidden", "ZV.EXE", kAttributeHidden, false},
                      PresenceCase{"System", "ZV.EXE", kAttributeSystem, false},
                      PresenceCase{"Directory", "ZV.EXE", kAttributeDirectory, false},
                      PresenceCase{"OnlyOtherProgram", "ZVMAILER.EXE", kAttributeArchive, false}),
    [](const ::testing::TestParamInfo<PresenceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
