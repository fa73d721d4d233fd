// Command interpreters that misbehave. Whatever COMSPEC names and however
// the child ends, the installer looks only for the file the child should
// have left: when it is there the upgrade goes on as if all went well,
// when it is not the user is asked, and nothing else comes of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scenario.h"
#include "tree.h"

using namespace robust;

namespace {

using spec::MenuPrompt;
using spec::LastChance;
const char* const Announcements[] = {"--- Saving Configuration in OLD-CFG.ZIP",
                                     "--- Saving software in OLD-SOFT.ZIP",
                                     "--- Saving data files in OLD-DATA.ZIP"};
const char* const Problems[] = {"find ZELVANE.AUT", "create OLD-CFG.ZIP", "create OLD-SOFT.ZIP",
                                "create OLD-DATA.ZIP"};

// The whole transcript of a level-3 upgrade answered with c at every
// problem prompt and y at the end; childOutput is what each of the four
// children writes.
std::string Level3Transcript(const std::string& childOutput, bool filesMade, const std::vector<long>& sizes) {
    std::string text = spec::MenuTranscript("Zelvane 1.31") + MenuPrompt +
                       CrLfLines({"", "PHASE 1 - Creating level 3 backup", "", "--- Export configuration"});
    for (int step = 0; step < 4; ++step) {
        if (step > 0) text += std::string(Announcements[step - 1]) + "\r\n";
        text += childOutput;
        if (!filesMade)
            text += "\r\n*** Unable to " + std::string(Problems[step]) +
                    " *** USER OPTION:  A)bort or C)ontinue?\r\n\r\nInstallation continuing, disregarding "
                    "problem.\r\n\r\n";
    }
    return text + "\r\n\r\n" + LastChance +
           CrLfLines({"",
                  "PHASE 2 - Install Zelvane \xE1"
                  "1057",
                  ""}) +
           host::ExtractionTranscript(sizes) + CompleteEnd();
}

// The interpreter's part of the backup: the export or the archive.
const std::string Job = R"(case "$2" in
ZV) printf 'exported\r\n' >"$4" ;;
PKZIP) )" + host::WriteWholeArchive("\"$3\"") + R"( ;;
esac
)";

struct Case {
    std::string what;
    std::string script;  // the interpreter; empty for a COMSPEC that is no script
    unsigned mode;
    std::string comspec;  // when there is no script: the value, with DIR for a directory
    bool filesMade;
    std::string childOutput;  // of each call
};

TEST(MisbehavingChild, TheInstallerCarriesOnWhateverTheChildDoes) {
    const Release& release = PackedRelease();
    const std::string huge(8 << 20, 'x');
    const std::vector<Case> cases = {
        {"COMSPEC names a missing file", "", 0, "/nonexistent/COMMAND.COM", false, ""},
        {"COMSPEC names a directory", "", 0, "DIR", false, ""},
        {"COMSPEC too long to be a DOS path", "", 0, "/" + std::string(300, 'c'), false, ""},
        {"an interpreter that may not be run", std::string("#!/bin/sh\n") + Job, 0644, "", false, ""},
        {"an interpreter that is no program",
         "\x7F"
         "ELF garbage",
         0755, "", false, ""},
        {"does its job and exits 1", std::string("#!/bin/sh\n") + Job + "exit 1\n", 0755, "", true, ""},
        {"does nothing and exits 1", "#!/bin/sh\nexit 1\n", 0755, "", false, ""},
        {"does its job and is killed", std::string("#!/bin/sh\n") + Job + "kill -KILL $$\n", 0755, "", true,
         ""},
        {"is killed before its job", std::string("#!/bin/sh\nkill -KILL $$\n") + Job, 0755, "", false, ""},
        {"does its job and crashes", std::string("#!/bin/sh\nulimit -c 0\n") + Job + "kill -SEGV $$\n", 0755,
         "", true, ""},
        {"writes 8 MiB, then does its job",
         std::string("#!/bin/sh\nhead -c 8388608 /dev/zero | tr '\\0' x\n") + Job, 0755, "", true, huge},
        {"writes 8 MiB and nothing else", "#!/bin/sh\nhead -c 8388608 /dev/zero | tr '\\0' x\n", 0755, "",
         false, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir, tools;
        PlaceOldInstallation(dir, release.bytes);
        std::string comspec = c.comspec == "DIR" ? tools.path() : c.comspec;
        if (!c.script.empty()) {
            tools.write("COMMAND.COM", c.script);
            chmod(tools.file("COMMAND.COM").c_str(), c.mode);
            comspec = tools.file("COMMAND.COM");
        }
        Outcome outcome =
            RunRelease(dir, c.filesMade ? "3\ny\n" : "3\nc\nc\nc\nc\ny\n", {{"COMSPEC", comspec}});
        EXPECT_EQ(outcome.exitCode, 0);
        std::string expected = Level3Transcript(c.childOutput, c.filesMade, release.sizes);
        std::string masked = host::MaskLabels(outcome.output);
        EXPECT_EQ(masked.size(), expected.size());
        EXPECT_TRUE(masked == expected) << (masked.size() < 20000 ? masked : masked.substr(0, 2000) + "...");
        for (const auto& [name, bytes] : release.members) EXPECT_TRUE(dir.read(name) == bytes) << Shown(name);
        EXPECT_FALSE(dir.exists(ReleaseName));
        EXPECT_EQ(dir.exists("OLD-DATA.ZIP"), c.filesMade);
    }
    Figure("misbehaving children", long(cases.size()));
}

// A child inherits standard input and may read it to the end; the
// installer, which never reads ahead, then meets the end of input at the
// last question and declines it.
TEST(MisbehavingChild, AChildThatEatsTheAnswersLeavesTheOldInstallationAlone) {
    const Release& release = PackedRelease();
    ScratchDir dir, tools;
    PlaceOldInstallation(dir, release.bytes);
    tools.write("COMMAND.COM", std::string("#!/bin/sh\ncat >/dev/null\n") + Job);
    chmod(tools.file("COMMAND.COM").c_str(), 0755);
    std::map<std::string, std::string> before = SnapshotEntries(dir.path());
    Outcome outcome = RunRelease(dir, "1\ny\n", {{"COMSPEC", tools.file("COMMAND.COM")}});
    EXPECT_EQ(outcome.exitCode, 200);
    EXPECT_EQ(outcome.output, spec::MenuTranscript("Zelvane 1.31") + MenuPrompt +
                                  CrLfLines({"", "PHASE 1 - Creating level 1 backup", "",
                                         "--- Export configuration", Announcements[0], "", ""}) +
                                  LastChance +
                                  "Zelvane installation aborted - Existing version unchanged.\r\n");
    std::map<std::string, std::string> after = SnapshotEntries(dir.path());
    after.erase("ZELVANE.AUT");
    after.erase("OLD-CFG.ZIP");
    EXPECT_EQ(TreeChanges(before, after), std::vector<std::string>{});
}

}  // namespace
