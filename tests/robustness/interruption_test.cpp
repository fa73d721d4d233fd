// Ctrl-C and worse: SIGINT sent to the installer's process group at each
// question and in the middle of a member ends the run at once with exit
// code 255 and not a byte more; SIGKILL at any member write leaves a state
// that a second run repairs; and a Ctrl-C during a child program is the
// child's, after which the installer goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "scenario.h"
#include "session.h"
#include "tree.h"

using namespace robust;

namespace {

using spec::NewPrompt;
using spec::MenuPrompt;
using spec::LastChance;
const std::string ExportProblem = "*** Unable to find ZELVANE.AUT *** USER OPTION:  A)bort or C)ontinue?\r\n";
using spec::CfgProblem;
using spec::Continuing;
const std::string Phase1 = CrLfLines({"", "PHASE 1 - Creating level 1 backup", "", "--- Export configuration"});

// An interpreter that makes what each call should leave, so that only
// the backups are new when the last question comes.
const std::string MakingInterpreter = R"(#!/bin/sh
case "$2" in
ZV) printf 'exported\r\n' >"$4" ;;
PKZIP) )" + host::WriteWholeArchive("\"$3\"") + R"( ;;
esac
)";

std::string WriteScript(const ScratchDir& dir, const std::string& name, const std::string& text) {
    dir.write(name, text);
    chmod(dir.file(name).c_str(), 0755);
    return dir.file(name);
}

TEST(Interruption, CtrlCAtEveryQuestionEndsAtOnceAndChangesNothing) {
    const Release& release = PackedRelease();
    ScratchDir tools;
    std::string making = WriteScript(tools, "command", MakingInterpreter);
    struct Case {
        std::string what;
        bool installed;
        std::string comspec;     // empty: unset
        std::string answers;     // sent before the question
        std::string transcript;  // everything up to and with the question
        std::vector<std::string> madeByChildren;
    };
    const std::string menu = spec::MenuTranscript("Zelvane 1.31") + MenuPrompt;
    const std::vector<Case> cases = {
        {"new-installation question", false, "", "", CrLfLines({spec::Banner, ""}) + NewPrompt, {}},
        {"new-installation question, asked again",
         false,
         "",
         "\n",
         CrLfLines({spec::Banner, ""}) + NewPrompt + NewPrompt,
         {}},
        {"upgrade menu", true, "", "", menu, {}},
        {"upgrade menu, asked again", true, "", "\n", menu + MenuPrompt, {}},
        {"problem prompt", true, "", "1\n", menu + Phase1 + "\r\n" + ExportProblem, {}},
        {"problem prompt, asked again",
         true,
         "",
         "1\nx\n",
         menu + Phase1 + "\r\n" + ExportProblem + ExportProblem,
         {}},
        {"last confirmation",
         true,
         "",
         "1\nc\nc\n",
         menu + Phase1 + "\r\n" + ExportProblem + Continuing +
             "--- Saving Configuration in OLD-CFG.ZIP\r\n\r\n" + CfgProblem + Continuing + "\r\n\r\n" +
             LastChance,
         {}},
        {"last confirmation after the backups",
         true,
         making,
         "1\n",
         menu + Phase1 + "--- Saving Configuration in OLD-CFG.ZIP\r\n\r\n\r\n" + LastChance,
         {"ZELVANE.AUT", "OLD-CFG.ZIP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.installed)
            PlaceOldInstallation(dir, release.bytes);
        else
            PlaceNewInstallation(dir, release.bytes);
        std::map<std::string, std::string> before = SnapshotEntries(dir.path());
        Session run(dir.path(), dir.file(ReleaseName),
                    {{"COMSPEC", c.comspec.empty() ? support::Unset : c.comspec}});
        run.Send(c.answers);
        ASSERT_TRUE(run.WaitFor(c.transcript)) << run.output();
        run.SignalGroup(SIGINT);
        EXPECT_EQ(run.FinishUnread(), 255);
        EXPECT_EQ(run.output(), c.transcript) << "nothing may follow the break";
        std::map<std::string, std::string> after = SnapshotEntries(dir.path());
        for (const std::string& made : c.madeByChildren) after.erase(made);
        EXPECT_EQ(TreeChanges(before, after), std::vector<std::string>{});
    }
    Figure("breaks at a question", long(cases.size()));
}

// The output pipe holds 4 KiB; once the test stops reading, the installer
// blocks on its next progress line inside a 16 MiB member, and the break
// reaches it there. The last read before the stop may itself have taken up
// to a pipeful of progress lines, so the member is made of far more passes
// (1,024) than two pipefuls of them (about 370) could cover.
TEST(Interruption, CtrlCDuringExtractionEndsAtOnceAndKeepsTheRelease) {
    const std::vector<long> sizes = {16L << 20, 20000, 9, 9, 9, 9, 16L << 20, 1, 2, 3, 4, 5};
    const Release& release = PackedRelease(sizes);
    for (size_t member : {size_t(0), size_t(6)}) {
        SCOPED_TRACE("during " + MemberNames[member]);
        ScratchDir dir;
        PlaceNewInstallation(dir, release.bytes);
        std::map<std::string, std::string> before = SnapshotEntries(dir.path());
        Session run(dir.path(), dir.file(ReleaseName), {}, SmallPipes);
        run.Send("y\n");
        ASSERT_TRUE(run.WaitFor(MemberNames[member] + "\r\n", NewInstallationHead().size()));
        int waiting = run.WaitUntilOutputStalls();
        size_t seen = run.output().size();
        run.SignalGroup(SIGINT);
        EXPECT_EQ(run.FinishUnread(), 255);
        EXPECT_EQ(long(run.output().size() - seen), long(waiting)) << "written after the break";
        EXPECT_EQ(run.output().find("*** Unable"), std::string::npos);
        EXPECT_EQ(run.output().find("Type \"ZV\""), std::string::npos);

        std::map<std::string, std::string> after = SnapshotEntries(dir.path());
        for (const auto& [name, line] : before) EXPECT_EQ(after[name], line);
        struct stat status;
        ASSERT_EQ(stat(dir.file(MemberNames[member]).c_str(), &status), 0);
        EXPECT_LT(status.st_size, sizes[member]) << "the member was cut off";
        for (size_t later = member + 1; later < 12; ++later)
            EXPECT_FALSE(dir.exists(MemberNames[later])) << MemberNames[later];
        EXPECT_FALSE(dir.exists("ZVNL.AUT"));
    }
    Figure("breaks during extraction", 2);
}

TEST(Interruption, KilledAtAnyMemberWriteASecondRunRepairsEverything) {
    if (!StraceCanInject()) GTEST_SKIP() << "strace cannot inject signals here (no ptrace?)";
    long runs = 0;
    for (const std::vector<long>& sizes : SweepSizes()) {
        const Release& release = PackedRelease(sizes);
        long writes = 0;
        for (long size : sizes) writes += std::max(1L, (size + 16383) / 16384);
        for (long n : Sample(1, writes)) {
            SCOPED_TRACE("killed at member write " + std::to_string(n));
            ScratchDir dir;
            PlaceNewInstallation(dir, release.bytes);
            std::map<std::string, std::string> before = SnapshotEntries(dir.path());
            Outcome outcome = RunRelease(
                dir, "y\n", {}, InjectingIntoMemberWrites(dir, "signal=SIGKILL:when=" + std::to_string(n)));
            ++runs;
            EXPECT_EQ(outcome.exitCode, 128 + SIGKILL);
            EXPECT_EQ(outcome.output.find("Type \"ZV\""), std::string::npos);
            std::map<std::string, std::string> after = SnapshotEntries(dir.path());
            for (const auto& [name, line] : before) EXPECT_EQ(after[name], line);

            Outcome again = RunAgain(dir);
            EXPECT_EQ(again.exitCode, 0) << again.output;
            EXPECT_EQ(TreeChanges(CleanInstallationTree(release), SnapshotEntries(dir.path())),
                      std::vector<std::string>{});
        }
    }
    Figure("kills at a member write", runs);
}

// The export waits until a break: Ctrl-C or Ctrl-\ ends one child, the
// other catches Ctrl-C and writes its file. The installer ignores both
// while it waits, then looks for the file as always.
TEST(Interruption, ABreakDuringAChildIsTheChildsAndTheInstallerGoesOn) {
    const Release& release = PackedRelease();
    const std::string dies = R"(#!/bin/sh
ulimit -c 0
case "$2" in
ZV) echo "export waiting"; exec sleep 60 ;;
PKZIP) )" + host::WriteWholeArchive("\"$3\"") + R"( ;;
esac
)";
    const std::string catches = R"(#!/bin/sh
case "$2" in
ZV)
  trap 'printf "exported\r\n" >ZELVANE.AUT; echo "export interrupted"; exit 0' INT
  echo "export waiting"
  while :; do sleep 1; done ;;
PKZIP) )" + host::WriteWholeArchive("\"$3\"") + R"( ;;
esac
)";
    const std::string menu = spec::MenuTranscript("Zelvane 1.31") + MenuPrompt;
    const struct {
        const char* what;
        bool childCatches;
        int signal;
    } cases[] = {
        {"the child dies of Ctrl-C", false, SIGINT},
        {"the child dies of Ctrl-\\", false, SIGQUIT},
        {"the child catches Ctrl-C", true, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir, tools;
        PlaceOldInstallation(dir, release.bytes);
        std::string interpreter = WriteScript(tools, "command", c.childCatches ? catches : dies);
        Session run(dir.path(), dir.file(ReleaseName), {{"COMSPEC", interpreter}});
        run.Send("1\n");
        ASSERT_TRUE(run.WaitFor("export waiting\n"));
        run.SignalGroup(c.signal);
        if (c.childCatches) {
            ASSERT_TRUE(run.WaitFor(LastChance)) << run.output();
            run.Send("y\n");
            EXPECT_EQ(run.Finish(), 0);
            EXPECT_EQ(run.output().substr(0, menu.size() + Phase1.size()), menu + Phase1);
            EXPECT_NE(run.output().find("export interrupted\n--- Saving Configuration in OLD-CFG.ZIP\r\n"),
                      std::string::npos);
            EXPECT_EQ(dir.read("ZELVANE.AUT"), "exported\r\n");
            EXPECT_TRUE(dir.read(MemberNames[0]) == release.members.at(MemberNames[0]));
        } else {
            ASSERT_TRUE(run.WaitFor(ExportProblem)) << run.output();
            EXPECT_EQ(run.output(), menu + Phase1 + "export waiting\n\r\n" + ExportProblem);
            run.Send("a\n");
            EXPECT_EQ(run.Finish(), 200);
            for (const std::string& name : OldProgramFiles) EXPECT_EQ(dir.read(name), "old " + name);
        }
    }
    Figure("breaks during a child", long(sizeof cases / sizeof cases[0]));
}

}  // namespace
