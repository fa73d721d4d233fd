// Upgrades at each level, with a logging command interpreter that records
// every command line and leaves exactly the files a test asks for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <sstream>

#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/host.h"

using namespace host;
using namespace spec;

namespace {

const std::vector<long> SmallSizes = {300, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5};
const std::string Phase2 = "PHASE 2 - Install Zelvane \xE1" "1057";

// What the interpreter does is chosen through the environment it inherits:
// ZV_TEST_EXPORT=none leaves no export, ZV_TEST_ARCHIVE=none no archive,
// ZV_TEST_ARCHIVE=fill an archive and then a file that fills the disk,
// ZV_TEST_ARCHIVE=cut a real archive made by zip and then cut short,
// ZV_TEST_ARCHIVE=grow an archive and then a file of 64 KiB.
const std::string LoggingInterpreter = R"(#!/bin/sh
log="$(dirname "$0")/log"
for word in "$@"; do printf '[%s]' "$word" >>"$log"; done
case "$2" in
ZV) [ "$ZV_TEST_EXPORT" = none ] || printf 'exported\r\n' >"$4" ;;
PKZIP)
  if [ -e "$3" ]; then printf ' earlier archive present' >>"$log"; fi
  case "$ZV_TEST_ARCHIVE" in
  none) ;;
  fill) )" + WriteWholeArchive("\"$3\"") + R"(; head -c 64000000 /dev/zero >BACKUP.TMP 2>/dev/null ;;
  cut) zip -qX "$3" ZELVANE.AUT NODE1.DSI USERS.DAT && truncate -s -30 "$3" ;;
  grow) )" + WriteWholeArchive("\"$3\"") + R"(; head -c 65536 /dev/zero >SPOOL.TMP ;;
  *) )" + WriteWholeArchive("\"$3\"") + R"( ;;
  esac ;;
esac
echo >>"$log"
)";

std::string ProblemBlock(const std::string& problem, int prompts = 1) {
    std::string text = "\r\n";
    for (int i = 0; i < prompts; ++i)
        text += "*** Unable to " + problem + " *** USER OPTION:  A)bort or C)ontinue?\r\n";
    return text + "\r\nInstallation continuing, disregarding problem.\r\n\r\n";
}

struct Archive {
    char level;
    std::string announcement, name, specs;
};
const std::vector<Archive> Archives = {
    {'1', "--- Saving Configuration in OLD-CFG.ZIP", "OLD-CFG.ZIP", "*.AUT *.DSI"},
    {'2', "--- Saving software in OLD-SOFT.ZIP", "OLD-SOFT.ZIP",
     "ZV.EXE ZVMAILER.EXE ZVEDIT.EXE ZV*.OVR ZV0??.131"},
    {'3', "--- Saving data files in OLD-DATA.ZIP", "OLD-DATA.ZIP", "*.DAT *.IX ZELVANE.*"},
};

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override {
        members = MakeMembers(source, SmallSizes);
        interpreter.write("command", LoggingInterpreter);
        chmod(interpreter.file("command").c_str(), 0755);
    }
    // An old installation: every old program file, its parameters, a node
    // file and data files.
    void InstallOld(const ScratchDir& dir) {
        ASSERT_EQ(Pack(source.path(), dir.file("ZV-1057B.EXE")), 0);
        for (const std::string& name : OldProgramFiles) dir.write(name, "old " + name);
        dir.write("ZELVANE.PRM", "Zelvane 1.31\r\n");
        dir.write("NODE1.DSI", "node\r\n");
        dir.write("USERS.DAT", "users");
    }
    Outcome Upgrade_(const ScratchDir& dir, const std::string& answers,
                     std::map<std::string, std::string> env = {}) {
        if (!env.count("COMSPEC")) env["COMSPEC"] = interpreter.file("command");
        return RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, answers, env);
    }
    std::string Log() const { return interpreter.exists("log") ? interpreter.read("log") : ""; }
    void ExpectOldInstallationIntact(const ScratchDir& dir) {
        for (const std::string& name : OldProgramFiles) EXPECT_EQ(dir.read(name), "old " + name);
        EXPECT_TRUE(dir.exists("ZV-1057B.EXE"));
    }
    ScratchDir source, interpreter;
    std::map<std::string, std::string> members;
};

TEST_F(Upgrade, RunsEachLevelFromStartToEnd) {
    for (char level : {'1', '2', '3'}) {
        SCOPED_TRACE(level);
        ScratchDir dir;
        InstallOld(dir);
        if (interpreter.exists("log")) unlink(interpreter.file("log").c_str());
        Outcome outcome = Upgrade_(dir, std::string(1, level) + "\ny\n");
        EXPECT_EQ(outcome.exitCode, 0);

        std::string phase1 = CrLfLines({"", std::string("PHASE 1 - Creating level ") + level + " backup",
                                    "", "--- Export configuration"});
        std::string log = "[/c][ZV][EXPORT][ZELVANE.AUT]\n";
        for (const Archive& archive : Archives) {
            if (level < archive.level) continue;
            phase1 += archive.announcement + "\r\n";
            log += "[/c][PKZIP][" + archive.name + "]";
            std::string specs = archive.specs;
            for (size_t at = 0, end; at <= specs.size(); at = end + 1) {
                end = std::min(specs.find(' ', at), specs.size());
                log += "[" + specs.substr(at, end - at) + "]";
            }
            log += "\n";
        }
        EXPECT_EQ(MaskLabels(outcome.output),
                  MenuTranscript("Zelvane 1.31") + MenuPrompt + phase1 + "\r\n\r\n" + LastChance +
                      CrLfLines({"", Phase2, ""}) + ExtractionTranscript(SmallSizes) + Closing);
        EXPECT_EQ(Log(), log);

        for (const std::string& name : OldProgramFiles) {
            if (!members.count(name)) {
                EXPECT_FALSE(dir.exists(name)) << name;
            }
        }
        for (const auto& [name, bytes] : members) EXPECT_EQ(dir.read(name), bytes) << name;
        EXPECT_TRUE(dir.exists("ZELVANE.AUT"));
        EXPECT_TRUE(dir.exists("USERS.DAT"));
        EXPECT_FALSE(dir.exists("ZV-1057B.EXE"));
    }
}

TEST_F(Upgrade, AsksAboutEveryMissingFileWhenThereIsNoInterpreter) {
    for (const char* comspec : {support::Unset, "", "/nonexistent/command"}) {
        SCOPED_TRACE(comspec);
        ScratchDir dir;
        InstallOld(dir);
        Outcome outcome = Upgrade_(dir, "3\nc\nc\nc\nc\ny\n", {{"COMSPEC", comspec}});
        EXPECT_EQ(outcome.exitCode, 0);
        std::string expected = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                               CrLfLines({"", "PHASE 1 - Creating level 3 backup", "",
                                      "--- Export configuration"}) +
                               ProblemBlock("find ZELVANE.AUT");
        for (const Archive& archive : Archives)
            expected += archive.announcement + "\r\n" + ProblemBlock("create " + archive.name);
        expected += "\r\n\r\n" + LastChance + CrLfLines({"", Phase2, ""});
        EXPECT_EQ(outcome.output.substr(0, expected.size()), expected);
    }
}

// An earlier archive is moved aside before the archiver runs, so that the
// archiver makes a fresh one, and is never taken for the new one.
TEST_F(Upgrade, AnEarlierExportSatisfiesTheSearchButAnEarlierArchiveDoesNot) {
    ScratchDir dir;
    InstallOld(dir);
    dir.write("ZELVANE.AUT", "earlier export");
    dir.write("OLD-CFG.ZIP", "earlier archive");
    Outcome outcome = Upgrade_(dir, "1\nc\ny\n", {{"ZV_TEST_EXPORT", "none"}, {"ZV_TEST_ARCHIVE", "none"}});
    EXPECT_EQ(outcome.exitCode, 0);
    std::string expected = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                           CrLfLines({"", "PHASE 1 - Creating level 1 backup", "",
                                  "--- Export configuration", "--- Saving Configuration in OLD-CFG.ZIP"}) +
                           ProblemBlock("create OLD-CFG.ZIP") + "\r\n\r\n" + LastChance;
    EXPECT_EQ(outcome.output.substr(0, expected.size()), expected);
    EXPECT_EQ(dir.read("ZELVANE.AUT"), "earlier export");
    EXPECT_FALSE(dir.exists("OLD-CFG.ZIP"));
    EXPECT_EQ(dir.read("OLD-CFG.Z01"), "earlier archive");
    EXPECT_EQ(Log().find("earlier archive present"), std::string::npos)
        << "the earlier archive was moved aside before the archiver ran";
}

// With OLD-CFG.Z01 to OLD-CFG.Z99 all taken, the earlier OLD-CFG.ZIP has
// nowhere to go: the archiver does not run for it, the problem prompt
// comes, and A leaves every file as it was. A read-only earlier archive
// is moved like any other (the host renames it, as DOS does) and keeps
// its attribute.
TEST_F(Upgrade, AnEarlierArchiveWithNowhereToGoBringsThePromptWithoutTheArchiver) {
    ScratchDir dir;
    InstallOld(dir);
    dir.write("OLD-CFG.ZIP", "earlier archive");
    for (int n = 1; n <= 99; ++n) dir.write("OLD-CFG.Z" + std::string(n < 10 ? "0" : "") + std::to_string(n), "kept");
    const std::string before = Snapshot(dir);
    Outcome outcome = Upgrade_(dir, "1\na\n");
    EXPECT_EQ(outcome.exitCode, 200);
    EXPECT_EQ(outcome.output, MenuTranscript("Zelvane 1.31") + MenuPrompt +
                                  CrLfLines({"", "PHASE 1 - Creating level 1 backup", "", "--- Export configuration",
                                             "--- Saving Configuration in OLD-CFG.ZIP", "",
                                             "*** Unable to create OLD-CFG.ZIP *** USER OPTION:  A)bort or C)ontinue?",
                                             "", "Zelvane installation aborted."}));
    EXPECT_EQ(Log(), "[/c][ZV][EXPORT][ZELVANE.AUT]\n") << "no archiver run";
    unlink(dir.file("ZELVANE.AUT").c_str());
    EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(Upgrade, AReadOnlyEarlierArchiveIsMovedAsideWithItsAttribute) {
    ScratchDir dir;
    InstallOld(dir);
    dir.write("OLD-CFG.ZIP", "earlier archive", 0444);
    ASSERT_EQ(setxattr(dir.file("OLD-CFG.ZIP").c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
    Outcome outcome = Upgrade_(dir, "1\ny\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("*** Unable"), std::string::npos) << outcome.output;
    EXPECT_EQ(dir.read("OLD-CFG.Z01"), "earlier archive");
    struct stat status;
    ASSERT_EQ(stat(dir.file("OLD-CFG.Z01").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);
    EXPECT_NE(dir.read("OLD-CFG.ZIP"), "earlier archive");
}

// An archive that the archiver left cut short is no backup: the installer
// asks as for a missing one, A keeps the old installation and the cut
// file, C goes on without it.
TEST_F(Upgrade, AnArchiveCutShortIsAskedAboutAsIfItWereMissing) {
    for (const char* answer : {"a", "c"}) {
        SCOPED_TRACE(answer);
        ScratchDir dir;
        InstallOld(dir);
        Outcome outcome = Upgrade_(dir, std::string("1\n") + answer + "\ny\n", {{"ZV_TEST_ARCHIVE", "cut"}});
        std::string head = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                           CrLfLines({"", "PHASE 1 - Creating level 1 backup", "", "--- Export configuration",
                                  "--- Saving Configuration in OLD-CFG.ZIP", "",
                                  "*** Unable to create OLD-CFG.ZIP *** USER OPTION:  A)bort or C)ontinue?", ""});
        EXPECT_EQ(outcome.output.substr(0, head.size()), head);
        ASSERT_TRUE(dir.exists("OLD-CFG.ZIP")) << "the cut archive stays";
        EXPECT_GT(dir.read("OLD-CFG.ZIP").size(), 100u);
        if (answer[0] == 'a') {
            EXPECT_EQ(outcome.exitCode, 200);
            EXPECT_EQ(outcome.output, head + "Zelvane installation aborted.\r\n");
            ExpectOldInstallationIntact(dir);
            EXPECT_EQ(dir.read("USERS.DAT"), "users");
        } else {
            EXPECT_EQ(outcome.exitCode, 0);
            const std::string goesOn = "Installation continuing, disregarding problem.\r\n\r\n\r\n\r\n" + LastChance;
            EXPECT_EQ(outcome.output.substr(head.size(), goesOn.size()), goesOn);
        }
    }
}

// At the problem prompt, only a first character of A, C, a or c ends the
// question; the end of input counts as A.
TEST_F(Upgrade, ProblemPromptTakesAbortOrContinueByTheFirstCharacter) {
    const std::string prompt = "*** Unable to find ZELVANE.AUT *** USER OPTION:  A)bort or C)ontinue?\r\n";
    const struct {
        std::string answers;
        int prompts;
        bool continues;
    } cases[] = {
        {"c\n", 1, true},          {"Continue please\n", 1, true}, {"\n c\nx\nC\n", 4, true},
        {"a\n", 1, false},         {"Abort\n", 1, false},          {"\n", 2, false},
        {"", 1, false},            {std::string(300, 'c') + "\n", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        ScratchDir dir;
        InstallOld(dir);
        Outcome outcome = Upgrade_(dir, "1\n" + c.answers + (c.continues ? "y\n" : ""),
                                   {{"ZV_TEST_EXPORT", "none"}});
        std::string head = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                           CrLfLines({"", "PHASE 1 - Creating level 1 backup", "",
                                  "--- Export configuration", ""});
        for (int i = 0; i < c.prompts; ++i) head += prompt;
        head += "\r\n";
        if (c.continues) {
            EXPECT_EQ(outcome.exitCode, 0);
            head += "Installation continuing, disregarding problem.\r\n\r\n";
            EXPECT_EQ(outcome.output.substr(0, head.size()), head);
        } else {
            EXPECT_EQ(outcome.exitCode, 200);
            EXPECT_EQ(outcome.output, head + "Zelvane installation aborted.\r\n");
            ExpectOldInstallationIntact(dir);
        }
    }
}

// The last confirmation repeats with its BEL until the first character is
// Y or N; the end of input counts as N.
TEST_F(Upgrade, LastConfirmationTakesYesOrNoByTheFirstCharacter) {
    const struct {
        std::string answers;
        int questions;
        bool upgrades;
    } cases[] = {
        {"y\n", 1, true},   {"Yes\n", 1, true}, {"\n\nx\n y\nY\n", 5, true},
        {"n\n", 1, false},  {"No\n", 1, false}, {"", 1, false}, {"\n", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        ScratchDir dir;
        InstallOld(dir);
        Outcome outcome = Upgrade_(dir, "1\n" + c.answers);
        std::string head = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                           CrLfLines({"", "PHASE 1 - Creating level 1 backup", "", "--- Export configuration",
                                  "--- Saving Configuration in OLD-CFG.ZIP", "", ""});
        for (int i = 0; i < c.questions; ++i) head += LastChance;
        if (c.upgrades) {
            EXPECT_EQ(outcome.exitCode, 0);
            head += CrLfLines({"", Phase2});
            EXPECT_EQ(outcome.output.substr(0, head.size()), head);
        } else {
            EXPECT_EQ(outcome.exitCode, 200);
            EXPECT_EQ(outcome.output,
                      head + "Zelvane installation aborted - Existing version unchanged.\r\n");
            ExpectOldInstallationIntact(dir);
            EXPECT_TRUE(dir.exists("OLD-CFG.ZIP")) << "backups stay in every outcome";
        }
    }
}

// The installer's own system calls, by strace: one syncfs after the Y
// of the last confirmation and before the first old program file goes;
// none when the answer is N. Children are not traced.
TEST_F(Upgrade, WritesTheBuffersOnceBetweenTheLastYesAndTheFirstRemoval) {
    if (system("/usr/bin/strace -qq -o /dev/null /bin/true 2>/dev/null") != 0) GTEST_SKIP() << "strace cannot trace here";
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        ScratchDir dir, trace;
        InstallOld(dir);
        Outcome outcome = RunIn(dir.path(), "/usr/bin/strace",
                                {"-qq", "-o", trace.file("calls"), "-e", "trace=read,sync,syncfs,fsync,unlink,unlinkat",
                                 dir.file("ZV-1057B.EXE")},
                                std::string("2\n") + answer + "\n", {{"COMSPEC", interpreter.file("command")}});
        EXPECT_EQ(outcome.exitCode, answer[0] == 'y' ? 0 : 200) << outcome.output;
        std::vector<std::string> calls;
        std::istringstream lines(trace.read("calls"));
        for (std::string line; std::getline(lines, line);) calls.push_back(line);
        const std::string lastAnswer = std::string("read(0, \"") + answer + "\", 1)";
        size_t answered = 0, flushed = 0, flushes = 0, firstRemoval = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(lastAnswer, 0) == 0) answered = i;
            if (calls[i].find("sync") != std::string::npos) flushed = i, ++flushes;
            if (firstRemoval == 0 && calls[i].rfind("unlink", 0) == 0) firstRemoval = i;
        }
        ASSERT_GT(answered, 0u) << trace.read("calls");
        if (answer[0] == 'y') {
            EXPECT_EQ(flushes, 1u);
            EXPECT_EQ(calls[flushed].rfind("syncfs(", 0), 0u) << calls[flushed];
            EXPECT_EQ(calls[flushed].substr(calls[flushed].size() - 4), " = 0") << calls[flushed];
            EXPECT_GT(flushed, answered);
            ASSERT_GT(firstRemoval, flushed);
            EXPECT_EQ(calls[firstRemoval].rfind("unlink(\"ZV.EXE\")", 0), 0u) << calls[firstRemoval];
        } else {
            EXPECT_EQ(flushes, 0u);
            EXPECT_EQ(firstRemoval, 0u) << calls[firstRemoval];
        }
    }
}

// Once the archives take the room the release needs, the second check
// refuses before the last question and every old file stays.
TEST_F(Upgrade, RefusesWhenTheArchivesLeaveTooLittleRoom) {
    ScratchDir dir;
    if (system(("mount -t tmpfs -o size=8m zv-test '" + dir.path() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    InstallOld(dir);
    Outcome outcome = Upgrade_(dir, "1\ny\n", {{"ZV_TEST_ARCHIVE", "fill"}});
    std::string head = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                       CrLfLines({"", "PHASE 1 - Creating level 1 backup", "", "--- Export configuration",
                              "--- Saving Configuration in OLD-CFG.ZIP", "", ""}) +
                       "Insufficient disk space, an additional ";
    EXPECT_EQ(outcome.exitCode, 200);
    EXPECT_EQ(outcome.output.substr(0, head.size()), head);
    std::string rest = outcome.output.substr(std::min(head.size(), outcome.output.size()));
    EXPECT_EQ(rest.substr(rest.size() - std::min<size_t>(rest.size(), 16)), "k is required.\r\n");
    EXPECT_EQ(outcome.output.find("LAST CHANCE"), std::string::npos);
    ExpectOldInstallationIntact(dir);
    if (system(("umount '" + dir.path() + "'").c_str()) != 0) ADD_FAILURE() << "umount failed";
}

// Kept archives take room like any file: an earlier OLD-CFG.ZIP that
// leaves 32 KiB beyond what the release needs passes the check at
// start-up, and once the backups have taken 64 KiB more the second check
// refuses, with the earlier archive under its new name and every old file
// in place. (Removed, as it once was, it would have made room.)
TEST_F(Upgrade, RefusesWhenKeptArchivesLeaveTooLittleRoom) {
    ScratchDir dir;
    if (system(("mount -t tmpfs -o size=8m zv-test '" + dir.path() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    InstallOld(dir);
    struct stat release;
    struct statvfs disk;
    ASSERT_EQ(stat(dir.file("ZV-1057B.EXE").c_str(), &release), 0);
    ASSERT_EQ(statvfs(dir.path().c_str(), &disk), 0);
    const long freeBytes = static_cast<long>(disk.f_bavail * disk.f_frsize);
    const long earlier = freeBytes - (release.st_size + 65536) - 32768;
    dir.write("OLD-CFG.ZIP", std::string(static_cast<size_t>(earlier), 'k'));
    Outcome outcome = Upgrade_(dir, "1\ny\n", {{"ZV_TEST_ARCHIVE", "grow"}});
    EXPECT_EQ(outcome.exitCode, 200) << outcome.output;
    const std::string head = MenuTranscript("Zelvane 1.31") + MenuPrompt +
                             CrLfLines({"", "PHASE 1 - Creating level 1 backup", "", "--- Export configuration",
                                        "--- Saving Configuration in OLD-CFG.ZIP", "", ""}) +
                             "Insufficient disk space, an additional ";
    EXPECT_EQ(outcome.output.substr(0, head.size()), head) << "passed at start-up, refused after the backups";
    EXPECT_EQ(outcome.output.find("LAST CHANCE"), std::string::npos);
    EXPECT_EQ(dir.read("OLD-CFG.Z01").size(), static_cast<size_t>(earlier));
    ExpectOldInstallationIntact(dir);
    if (system(("umount '" + dir.path() + "'").c_str()) != 0) ADD_FAILURE() << "umount failed";
}

}  // namespace
