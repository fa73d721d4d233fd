// The backup phase of an upgrade, run through the whole installer: the
// transcript of each level, the children's command lines, the problem
// prompt, the second free-space check, the last confirmation and the
// removal of the old program files.
#include <functional>

#include "tests/spec/sizes.h"
#include "tests/unit/fixture.h"
#include "upgrade/backup.h"

namespace unit {
namespace {

// Builds the prompt line alone. The blank line that stands before the prompt in the transcript is
// not part of it, so each expected text adds its own "\r\n" in front, except where the same
// question is repeated.
std::string Problem(const std::string& problem) {
    return "*** Unable to " + problem + " *** USER OPTION:  A)bort or C)ontinue?\r\n";
}
using spec::Aborted;
using spec::Continuing;
using spec::Unchanged;
const std::string Phase2End = std::string("\r\n") + Phase2 + "\r\n\r\n";

// Fixture for a whole upgrade run over an old installation. The order of SetUp matters to the
// tests: whatever a test changes afterwards, such as SetChild, an added file or the environment,
// replaces or extends this start state before Run is called. POINTS.DSI gives the *.DSI part of
// the configuration archive's file list something to match.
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
        // The last menu prompt counts, so a menu that was asked more than once does not leave its
        // earlier prompts in the slice. Without any menu the marker text comes back, which makes a
        // comparison fail with a readable reason instead of an out-of-range position.
        size_t start = out.rfind(MenuPrompt);
        if (start == std::string::npos) return "<no menu>";
        start += std::string(MenuPrompt).size();
        size_t end = out.find("ZV.EXE\r\n", start);
        // The first label line is found by its file name, and 19 characters are taken off to reach
        // the start of that line. A run that stops before phase 2 has no such line, so the slice
        // then runs to the end of the output and takes in the closing message.
        end = end == std::string::npos ? out.size() : end - 19;
        return out.substr(start, end - start);
    }
    // Looks at the presence of the old program files, not at their contents. Tests that decline or
    // abort pair it with a check that no file was created.
    bool OldInstallationIntact() const {
        for (const std::string& name : OldProgramFiles)
            if (!Exists(name)) return false;
        return true;
    }
    // Pairs the path of each program run with its command tail, in the order of the log, so one
    // comparison covers which interpreter ran, what it was told and in which order.
    std::vector<std::pair<std::string, std::string>> Children() const {
        std::vector<std::pair<std::string, std::string>> runs;
        for (const Request& request : Requests(Op::RunProgram)) runs.push_back({request.name, request.text});
        return runs;
    }
};

// Stops after the export announcement because what follows depends on the child: its output when
// it ran, or directly the blank line and the problem prompt when there was no interpreter.
std::string PhaseStart(char level) {
    return CrLfLines({"", std::string("PHASE 1 - Creating level ") + level + " backup", "",
                  "--- Export configuration"});
}

// One row per backup level. The export has its heading in PhaseStart, so the commands are one more
// than the announcements: level 2 has two announcements but three commands.
struct LevelCase {
    char level;
    std::vector<std::string> announcements;
    std::vector<std::string> commands;
};

class BackupLevelTest : public BackupTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(BackupLevelTest, ExportsAndArchivesWhatTheLevelSaves) {
    const LevelCase& c = GetParam();
    // Two answers suffice when all goes well: the level at the menu and Y at the last question. An
    // unexpected problem prompt would take the Y as its answer, ask again and end in an abort,
    // which the exit code shows.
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
    // The levels are consecutive digit characters, so comparing them as characters works: '2' and
    // '3' bring the software archive, and '3' alone brings the data archive. Level 1 must leave
    // neither behind.
    EXPECT_EQ(Exists("OLD-SOFT.ZIP"), c.level >= '2');
    EXPECT_EQ(Exists("OLD-DATA.ZIP"), c.level == '3');
}

const char Cfg[] = "--- Saving Configuration in OLD-CFG.ZIP";
const char Soft[] = "--- Saving software in OLD-SOFT.ZIP";
const char Data[] = "--- Saving data files in OLD-DATA.ZIP";
const char Export[] = "/c ZV EXPORT ZELVANE.AUT";
const char CfgZip[] = "/c PKZIP OLD-CFG.ZIP *.AUT *.DSI";
// Both question marks are needed for the old overlay names: in ZV00\xFF.131 the first stands for
// the digit 0 and the second for the byte 0xFF. The tests compare this tail character by
// character, so the order of the names counts too.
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
    // The fake's child is copied before it is replaced, so the wrapper can still produce the
    // export and the archive. The variable changes after the export child has ended; a path
    // remembered from the first lookup would therefore show up as COMMAND.COM in the second run.
    auto archiving = M().child;
    M().child = [archiving](const std::string& path, const std::string& commandLine) {
        archiving(path, commandLine);
        M().environment[0].second = "D:\\4DOS.COM";
    };
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);

    EXPECT_EQ(Children(), (std::vector<std::pair<std::string, std::string>>{
                              {"C:\\COMMAND.COM", Export}, {"D:\\4DOS.COM", CfgZip}}));
    // Equal paths alone would not show when the lookups happened. The filtered log must alternate
    // strictly, one lookup directly ahead of each run, and a lookup of any variable other than
    // COMSPEC fails as well.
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
    // A null parameter removes the variable altogether, while an empty string leaves it set
    // without a value. Both must lead to the same transcript.
    if (GetParam() == nullptr)
        M().environment.erase(M().environment.begin());
    else
        M().environment[0].second = GetParam();

    // Level 3 expects four files, the export and three archives, so four problem prompts need a C
    // before the final Y reaches the last question. One of the four is a capital, which must count
    // the same.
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
    // The child archives but exports nothing, so the file found after the export step is the one
    // from before the run. Its unchanged content and its absence from the delete requests show
    // that the installer does not clear it away first.
    SetChild(false, true);
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);
    EXPECT_EQ(Count(M().output, "*** Unable to"), 0u);
    EXPECT_EQ(Content("ZELVANE.AUT"), "earlier");
    for (const std::string& name : Names(Op::DeleteQuietly)) EXPECT_NE(name, "ZELVANE.AUT");
}

// Pads to two digits: 7 gives OLD-CFG.Z07 and 42 gives OLD-CFG.Z42. Meant for 1 to 99, the range
// that fits a three-character extension after the Z.
std::string KeptName(int n) { return "OLD-CFG.Z" + std::string(n < 10 ? "0" : "") + std::to_string(n); }

struct KeepCase {
    const char* name;
    std::function<void()> arrange;  // besides the earlier OLD-CFG.ZIP, unless noEarlier
    bool noEarlier;
    const char* keptAs;             // nullptr: the earlier archive cannot be kept
};

class KeepEarlierArchiveTest : public BackupTest, public ::testing::WithParamInterface<KeepCase> {};

// An earlier archive moves to the first name that the rename accepts;
// none accepted, the archiver does not run for that archive and the
// problem prompt comes, with the earlier archive where it was. The
// installer deletes no archive of any name.
TEST_P(KeepEarlierArchiveTest, MovesItAsideOrAsksWithoutRunningTheArchiver) {
    const KeepCase& c = GetParam();
    // The earlier archive has to exist before arrange runs, since some rows change its attributes
    // through Find. The snapshot and the attributes are then taken before the run, because a
    // successful run moves the file away from this name.
    if (!c.noEarlier) AddFile("OLD-CFG.ZIP", std::string("earlier"));
    c.arrange();
    const auto before = Snapshot();
    const bool kept = c.keptAs != nullptr;
    const uint8_t attributes = c.noEarlier ? 0 : Find("OLD-CFG.ZIP")->attributes;
    EXPECT_EQ(Run(kept ? "1\r\ny\r\n" : "1\r\na\r\n"), kept ? 0 : 200);

    for (const std::string& name : Names(Op::DeleteQuietly)) EXPECT_EQ(name.find("OLD-"), std::string::npos) << name;
    // Zero stands for "not seen", which works because neither a rename nor an archiver run is the
    // first request of the log. Refused renames are skipped by their zero result, so renamed
    // points at the one that succeeded.
    size_t renamed = 0, archived = 0;
    for (size_t i = 0; i < M().log.size(); ++i) {
        const Request& r = M().log[i];
        if (r.op == Op::RenameFile && r.result) renamed = i;
        if (r.op == Op::RunProgram && r.text == CfgZip) archived = i;
    }
    if (kept) {
        EXPECT_EQ(Count(M().output, "*** Unable"), 0u);
        EXPECT_GT(archived, 0u);
        if (c.noEarlier) {
            EXPECT_TRUE(Requests(Op::RenameFile).empty());
        } else {
            EXPECT_EQ(Content(c.keptAs), "earlier");
            EXPECT_EQ(Find(c.keptAs)->name, c.keptAs);
            EXPECT_EQ(Find(c.keptAs)->attributes, attributes) << "kept as it was";
            EXPECT_GT(renamed, 0u);
            EXPECT_LT(renamed, archived) << "moved before the archiver runs";
        }
        EXPECT_NE(Content("OLD-CFG.ZIP"), "earlier");
        // Files that already held a kept name must survive with their contents. The match covers
        // the names Z01 to Z09 and Z90 to Z99, so in the row with 98 taken names both ends of the
        // range are compared.
        for (const auto& [key, entry] : before)
            if (key.find("OLD-CFG.Z0") != std::string::npos || key.find("OLD-CFG.Z9") != std::string::npos) {
                EXPECT_TRUE(M().files.count(key)) << key;
                EXPECT_EQ(std::get<1>(entry), M().files[key]->data) << key;
            }
    } else {
        // The announcement is followed at once by the blank line and the prompt, with no child
        // output between them, because the archiver did not run. The export before it did run.
        EXPECT_EQ(Phase(), PhaseStart('1') + ChildOutput + Cfg + "\r\n\r\n" + Problem("create OLD-CFG.ZIP") + Aborted);
        EXPECT_EQ(archived, 0u) << "the archiver is not trusted with that archive";
        EXPECT_EQ(renamed, 0u);
        auto after = Snapshot();
        // The export ran before the archive was refused and left ZELVANE.AUT, the one permitted
        // difference. With it taken out, the disk must equal the snapshot.
        after.erase(Key("ZELVANE.AUT"));
        EXPECT_EQ(after, before) << "nothing renamed or removed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, KeepEarlierArchiveTest,
    ::testing::Values(
        KeepCase{"NoEarlierArchive", [] {}, true, "OLD-CFG.ZIP"},
        KeepCase{"FirstFreeName", [] {}, false, "OLD-CFG.Z01"},
        // The search for ordinary files would not see these, and PKZIP
        // would replace them.
        KeepCase{"HiddenEarlierArchive", [] { Find("OLD-CFG.ZIP")->attributes = kAttributeHidden | kAttributeArchive; }, false,
                 "OLD-CFG.Z01"},
        KeepCase{"SystemEarlierArchive", [] { Find("OLD-CFG.ZIP")->attributes = kAttributeSystem; }, false, "OLD-CFG.Z01"},
        KeepCase{"ReadOnlyHiddenSystemEarlierArchive",
                 [] { Find("OLD-CFG.ZIP")->attributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive; }, false,
                 "OLD-CFG.Z01"},
        KeepCase{"TakenByAnyEntry",
                 [] {
                     // Names 1 to 4 are taken in different ways: written in lower case, hidden, by
                     // a directory and read-only. Z05 is free although Z06 is taken, so the right
                     // answer is the first gap and not the name after the last one in use.
                     AddFile("old-cfg.z01", std::string("mine"));
                     AddFile("OLD-CFG.Z02", std::string("hidden"), kAttributeHidden | kAttributeArchive);
                     AddDirectory("OLD-CFG.Z03");
                     AddFile("OLD-CFG.Z04", std::string("read-only"), kAttributeReadOnly | kAttributeArchive);
                     AddFile("OLD-CFG.Z06", std::string("later"));
                 },
                 false, "OLD-CFG.Z05"},
        KeepCase{"LastFreeName",
                 [] {
                     for (int n = 1; n <= 98; ++n) AddFile(KeptName(n), "kept " + std::to_string(n));
                 },
                 false, "OLD-CFG.Z99"},
        KeepCase{"AllNamesTaken",
                 [] {
                     // With all 99 names in use there is nowhere to move the earlier archive, so
                     // this row expects the problem prompt and an abort. The row above leaves just
                     // Z99 free and still succeeds.
                     for (int n = 1; n <= 99; ++n) AddFile(KeptName(n), "kept " + std::to_string(n));
                 },
                 false, nullptr},
        KeepCase{"RenameRefused", [] { Inject(Op::RenameFile, 0, 0, "OLD-CFG.ZIP"); }, false, nullptr}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// A rename that fails for another reason than a taken name is tried on
// every name and then asked about; C goes on without that archive and
// leaves the earlier one under its own name.
TEST_F(BackupTest, AnArchiveThatCannotBeMovedIsSkippedOnContinue) {
    AddFile("OLD-CFG.ZIP", std::string("earlier"));
    // The position 0 makes the refusal hold for every rename of this file, not for a single one,
    // so the search runs through all 99 names and ends at Z99.
    Inject(Op::RenameFile, 0, 0, "OLD-CFG.ZIP");
    EXPECT_EQ(Run("2\r\nc\r\ny\r\n"), 0);
    EXPECT_EQ(Requests(Op::RenameFile).size(), 99u);
    EXPECT_EQ(Names(Op::RenameFile).back(), "OLD-CFG.ZIP");
    EXPECT_EQ(Requests(Op::RenameFile).back().text, "OLD-CFG.Z99");
    EXPECT_EQ(Content("OLD-CFG.ZIP"), "earlier");
    // The configuration archive is missing from the runs, but the software archive of level 2 is
    // still made: C gives up one archive, not the rest of the backup.
    EXPECT_EQ(Children(), (std::vector<std::pair<std::string, std::string>>{
                              {"C:\\COMMAND.COM", Export}, {"C:\\COMMAND.COM", SoftZip}}));
}

// The longest COMSPEC the environment hands over is run as it stands.
TEST_F(BackupTest, InterpreterPathOfTheLongestKeptValueRunsWhole) {
    // The fixed parts take 15 characters, 3 for the drive and backslash and 12 for the backslash
    // and COMMAND.COM, so the run of D fills the path to exactly the limit. The assertion below
    // guards that sum should the text change.
    const std::string comspec = "C:\\" + std::string(spec::kEnvValueMax - 15, 'D') + "\\COMMAND.COM";
    ASSERT_EQ(comspec.size(), static_cast<size_t>(spec::kEnvValueMax));
    M().environment[0].second = comspec;
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);
    EXPECT_EQ(Children(), (std::vector<std::pair<std::string, std::string>>{{comspec, Export},
                                                                             {comspec, CfgZip}}));
}

// ---- One archive on its own -----------------------------------------------------

// What RunArchiveFiles hands to ArchiveFiles.
std::string ArchiveName, FileSpecs;
// RunInFake is given a function without arguments, so the arguments travel through the two strings
// above. Set them before the call and leave them alone until it returns, since ArchiveFiles gets
// pointers into them.
void RunArchiveFiles() { ArchiveFiles(ArchiveName.c_str(), FileSpecs.c_str()); }

struct StemCase {
    const char* name;
    const char* archiveName;
    const char* keptAs;
};

class KeptNameTest : public InstallerTest, public ::testing::WithParamInterface<StemCase> {};

// The kept name is the stem, the part before any dot cut to eight
// characters as DOS reads it, with .Z01; the stem of eight fills the
// name to its limit.
TEST_P(KeptNameTest, StemBeforeTheDotTakesTheKeptExtension) {
    const StemCase& c = GetParam();
    SetChild();
    AddFile(c.archiveName, std::string("earlier"));
    ArchiveName = c.archiveName;
    FileSpecs = "*.DAT";

    EXPECT_EQ(RunInFake(RunArchiveFiles), kReturned);
    // Nothing but the child's own output appears: moving the earlier archive aside is silent, and
    // the announcement line seen in the whole upgrade does not come from ArchiveFiles.
    EXPECT_EQ(M().output, ChildOutput);
    ASSERT_EQ(Requests(Op::RenameFile).size(), 1u);
    EXPECT_EQ(Requests(Op::RenameFile)[0].text, c.keptAs);
    EXPECT_EQ(Content(c.keptAs), "earlier");
    EXPECT_EQ(Find(c.keptAs)->name, c.keptAs);
    EXPECT_NE(Content(c.archiveName), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Names, KeptNameTest,
                         ::testing::Values(StemCase{"EightCharacterStem", "OLD-SOFT.ZIP", "OLD-SOFT.Z01"},
                                           StemCase{"NoExtension", "OLD-LOG", "OLD-LOG.Z01"},
                                           StemCase{"StemLongerThanEight", "ARCHIVES1.ZP", "ARCHIVES.Z01"},
                                           StemCase{"OneCharacterStem", "A.ZIP", "A.Z01"}),
                         [](const ::testing::TestParamInfo<StemCase>& info) { return std::string(info.param.name); });

// A file list too long for a command tail is cut at the tail's limit, not
// a character before it.
TEST_F(InstallerTest, ArchiverCommandIsCutAtTheTailLimit) {
    // The child makes no archive here, so the problem prompt follows the run, and the C in the
    // input lets ArchiveFiles return.
    SetChild(false, false);
    ArchiveName = "OLD-CFG.ZIP";
    FileSpecs = std::string(200, 'F');
    M().input = "c\r\n";

    EXPECT_EQ(RunInFake(RunArchiveFiles), kReturned);
    // The fixed part is 21 characters and the list 200, which makes 221 in all. The expected
    // command is the first kCommandMax of these, so a cut one character early or late fails.
    const std::string whole = "/c PKZIP OLD-CFG.ZIP " + FileSpecs;
    ASSERT_EQ(Requests(Op::RunProgram).size(), 1u);
    EXPECT_EQ(Requests(Op::RunProgram)[0].text, whole.substr(0, spec::kCommandMax));
}

// Shared by the two prompt tests, with one difference in answers: for the problem prompt they
// cover that question alone and the test appends the Y for the last one, while for the last
// question they are complete. The field prompts counts how often the question must appear.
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

// The first character decides, so " c" asks again although a C follows the blank. The
// 300-character line must be used up whole, as leftover characters would answer the last question
// and repeat it. An empty line followed by the end of input shows two prompts and then aborts.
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
        // Declining comes before the flush as well as before the first new file, while the export
        // and the archive made so far stay on the disk.
        EXPECT_TRUE(Requests(Op::CreateHandle).empty());
        EXPECT_TRUE(Requests(Op::FlushBuffers).empty());
    }
}

// These rows mirror those of the problem prompt with Y and N. A C means nothing here: it asks
// again, and the end of input then counts as No, which makes two prompts.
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
    // The first reading serves the check at start-up and is large enough to pass; the second is
    // what the check after the archives sees.
    M().freeSpace = {100000000, GetParam().reading};
    int code = Run("2\r\ny\r\n");
    std::string archived = PhaseStart('2') + ChildOutput + Cfg + "\r\n" + ChildOutput + Soft + "\r\n" +
                           ChildOutput + "\r\n\r\n";
    if (GetParam().refused) {
        EXPECT_EQ(code, 200);
        EXPECT_EQ(Phase(), archived + CrLfLines({"Insufficient disk space, an additional " +
                                             std::to_string(GetParam().figure) + "k is required."}));
        EXPECT_TRUE(OldInstallationIntact());
        EXPECT_TRUE(Names(Op::DeleteQuietly).empty());
        EXPECT_TRUE(Requests(Op::FlushBuffers).empty());
        // A refusal reads the free space once more than a pass does, three times against two.
        EXPECT_EQ(Requests(Op::FreeSpace).size(), 3u);
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Phase(), archived + LastChance + Phase2End);
        EXPECT_EQ(Requests(Op::FreeSpace).size(), 2u);
    }
}

// The need is 101,670 bytes, of which 9,216 come back from replaced files, leaving 92,454. With
// nothing free that is 90.3k, shown as 90. One byte short is still refused, though the figure
// rounds down to 0, because the decision is made in bytes; exactly 92,454 passes.
INSTANTIATE_TEST_SUITE_P(Readings, SecondCheckTest,
                         ::testing::Values(SecondCheck{"NoRoomLeft", 0, true, 90},
                                           SecondCheck{"OneByteShort", 101670 - 9216 - 1, true, 0},
                                           SecondCheck{"JustEnough", 101670 - 9216, false, 0}),
                         [](const ::testing::TestParamInfo<SecondCheck>& info) {
                             return std::string(info.param.name);
                         });

// The buffers are written once, between the Y and the first removal, so
// that the archives are on the disk before anything they save goes.
TEST_F(BackupTest, OldProgramFilesAreRemovedInOrderAfterYesAndTheFlush) {
    // A read-only file cannot be deleted, and the run must go on without a message. Its name still
    // appears among the removals compared below, since the request is logged whether or not it
    // succeeds.
    AddFile("ZVEDIT.OVR", std::string("kept"), kAttributeReadOnly);
    EXPECT_EQ(Run("1\r\ny\r\n"), 0);

    // Each index keeps the last match in the log, so answered is the Y to the last question and
    // checked is the final read of the archive. The order to prove is check, answer, flush,
    // removals, heading.
    size_t answered = 0, phase2 = 0, flushed = 0, checked = 0;
    for (size_t i = 0; i < M().log.size(); ++i) {
        if (M().log[i].op == Op::ReadLine) answered = i;
        if (M().log[i].op == Op::WriteLine && M().log[i].name == Phase2) phase2 = i;
        if (M().log[i].op == Op::FlushBuffers) flushed = i;
        if (M().log[i].op == Op::ReadHandle && M().log[i].name.find("OLD-CFG.ZIP") != std::string::npos) checked = i;
    }
    EXPECT_EQ(Requests(Op::FlushBuffers).size(), 1u);
    EXPECT_GT(checked, 0u);
    EXPECT_LT(checked, answered);
    EXPECT_GT(flushed, answered);
    // The removals, then the empty line and the heading: no line between
    // the answer and the last removal.
    ASSERT_GT(phase2, answered + 1);
    EXPECT_EQ(M().log[phase2 - 1].op, Op::WriteLine);
    EXPECT_EQ(M().log[phase2 - 1].name, "");
    std::vector<std::string> removed;
    for (size_t i = answered; i < phase2 - 1; ++i)
        if (M().log[i].op == Op::DeleteQuietly) {
            EXPECT_GT(i, flushed) << M().log[i].name << " removed before the flush";
            removed.push_back(M().log[i].name);
        }
    EXPECT_EQ(removed, OldProgramFiles);

    // Six have no successor in the release; the read-only one stays silently.
    for (const char* gone : {"ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE", "ZV00\xFF.131", "ZV02\xFF.131"})
        EXPECT_FALSE(Exists(gone)) << gone;
    EXPECT_EQ(Content("ZVEDIT.OVR"), "kept");
    // ZV.EXE is both removed and installed again, so its presence proves nothing; the content has
    // to be that of the release's first member.
    EXPECT_EQ(Find("ZV.EXE")->data, members[0]);
    EXPECT_TRUE(Exists("ZELVANE.AUT"));
    EXPECT_TRUE(Exists("OLD-CFG.ZIP"));
}

// The fields installed and exports steer the run to the question under test, and input stops just
// short of answering it. The tail is the end of the whole output, starting with the prompt itself,
// so nothing may come between the question and its declining message.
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
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // expected tail.
    ASSERT_GE(out.size(), c.tail.size());
    EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
    EXPECT_TRUE(Requests(Op::CreateHandle).empty());
    // Works in both directions: an old installation keeps its files, and a declined new
    // installation has none of them.
    for (const std::string& name : OldProgramFiles) EXPECT_EQ(Exists(name), c.installed) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Questions, EndOfInputTest,
    ::testing::Values(
        EndCase{"NewInstallation", false, true, "", NewPrompt,
                NewPrompt + CrLfLines({"", "Installation cancelled, no files changed."})},
        EndCase{"Menu", true, true, "", MenuPrompt,
                MenuPrompt + CrLfLines({"", "Upgrade cancelled, no files changed."})},
        EndCase{"ProblemPrompt", true, false, "2\r\n", Problem("find ZELVANE.AUT"),
                Problem("find ZELVANE.AUT") + Aborted},
        EndCase{"LastChance", true, true, "2\r\n", LastChance, std::string(LastChance) + Unchanged}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
