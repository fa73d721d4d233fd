// The end of input after the first k answers, for every k, on every path
// of the dialogue: the question that meets it counts as declined, with its
// own message and exit code 200, is never asked again, and nothing of the
// old installation is removed. Input ends at the end of the stream, at a
// Ctrl-Z (whatever follows it), or after a last line with no line end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scenario.h"
#include "session.h"
#include "tree.h"

using namespace robust;

namespace {

// One question of a path: what comes before it once, the prompt that is
// written each time it is asked, the answers given to it (all but the
// last asking again), what it writes when the input ends there, and what
// follows its last answer.
struct Question {
    std::string before, prompt;
    std::vector<std::string> answers;
    std::string declined, after;
};

struct Path {
    std::string what;
    bool installed;
    bool interpreter;  // COMSPEC names an interpreter that makes every file
    std::string head;  // up to the first question
    std::vector<Question> questions;
};

using spec::NewPrompt;
using spec::MenuPrompt;
using spec::LastChance;

std::string Problem(const std::string& what) {
    return "*** Unable to " + what + " *** USER OPTION:  A)bort or C)ontinue?\r\n";
}

const std::string MakingInterpreter = R"(#!/bin/sh
case "$2" in
ZV) printf 'exported\r\n' >"$4" ;;
PKZIP) )" + host::WriteWholeArchive("\"$3\"") + R"( ;;
esac
)";

const char* const Announcements[] = {"--- Saving Configuration in OLD-CFG.ZIP",
                                     "--- Saving software in OLD-SOFT.ZIP",
                                     "--- Saving data files in OLD-DATA.ZIP"};
const char* const Archives[] = {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"};

Question Menu(char level) {
    return {"",
            MenuPrompt,
            {"", std::string(1, level) + " is my choice"},
            "\r\nUpgrade cancelled, no files changed.\r\n",
            CrLfLines({"", std::string("PHASE 1 - Creating level ") + level + " backup", "",
                   "--- Export configuration"})};
}

Question LastConfirmation() {
    return {"",
            LastChance,
            {"", "x", "yes"},
            "Zelvane installation aborted - Existing version unchanged.\r\n",
            CrLfLines({"",
                   "PHASE 2 - Install Zelvane \xE1"
                   "1057",
                   ""})};
}

Question ProblemPrompt(const std::string& what, const std::string& after, bool hesitate) {
    std::vector<std::string> answers = {"C"};
    if (hesitate) answers = {"", " c", "continue"};
    return {"\r\n", Problem(what), answers, "\r\nZelvane installation aborted.\r\n",
            "\r\nInstallation continuing, disregarding problem.\r\n\r\n" + after};
}

std::vector<Path> Paths() {
    std::vector<Path> paths;
    paths.push_back({"new installation",
                     false,
                     false,
                     CrLfLines({spec::Banner, ""}),
                     {{"",
                       NewPrompt,
                       {"", "x", " y", "y"},
                       "\r\nInstallation cancelled, no files changed.\r\n",
                       "\r\n"}}});
    for (char level : {'1', '2', '3'}) {
        Path path{std::string("upgrade at level ") + level,
                  true,
                  true,
                  spec::MenuTranscript("Zelvane 1.31"),
                  {Menu(level), LastConfirmation()}};
        for (int i = 0; i < level - '0'; ++i)
            path.questions[0].after += std::string(Announcements[i]) + "\r\n";
        path.questions[0].after += "\r\n\r\n";
        paths.push_back(path);
    }
    // No interpreter: every file the backup expects is missing.
    Path problems{"upgrade at level 3 without an interpreter",
                  true,
                  false,
                  spec::MenuTranscript("Zelvane 1.31"),
                  {Menu('3')}};
    for (int i = 0; i < 4; ++i) {
        std::string what = i == 0 ? "find ZELVANE.AUT" : std::string("create ") + Archives[i - 1];
        std::string after = i < 3 ? std::string(Announcements[i]) + "\r\n" : "\r\n\r\n";
        problems.questions.push_back(ProblemPrompt(what, after, i == 0));
    }
    problems.questions.push_back(LastConfirmation());
    paths.push_back(problems);
    return paths;
}

// The answers, one per line, and what the installer writes when the
// input ends after the first k of them; k == all gives a whole run.
struct Script {
    std::vector<std::string> answers;
    std::string transcript;
    bool whole = false;
};

Script ScriptFor(const Path& path, size_t k) {
    Script script;
    script.transcript = path.head;
    for (const Question& question : path.questions) {
        script.transcript += question.before;
        for (const std::string& answer : question.answers) {
            script.transcript += question.prompt;
            if (script.answers.size() == k) {
                script.transcript += question.declined;
                return script;
            }
            script.answers.push_back(answer);
        }
        script.transcript += question.after;
    }
    script.whole = true;
    return script;
}

size_t AnswerCount(const Path& path) {
    size_t count = 0;
    for (const Question& question : path.questions) count += question.answers.size();
    return count;
}

// How the input ends after the answers.
struct Ending {
    std::string what;
    std::string (*input)(const std::vector<std::string>& answers);
};

std::string Joined(const std::vector<std::string>& answers, const char* end) {
    std::string input;
    for (const std::string& answer : answers) input += answer + end;
    return input;
}

const Ending Endings[] = {
    {"end of the stream", [](const std::vector<std::string>& a) { return Joined(a, "\n"); }},
    {"DOS line ends", [](const std::vector<std::string>& a) { return Joined(a, "\r\n"); }},
    {"Ctrl-Z, then more lines",
     [](const std::vector<std::string>& a) {
         return Joined(a, "\r\n") +
                "\x1A"
                "3\ny\ny\nc\n";
     }},
    {"a last line without its end",
     [](const std::vector<std::string>& a) {
         std::string input = Joined(a, "\n");
         // An empty last answer cannot go without its line end.
         if (!a.empty() && !a.back().empty()) input.pop_back();
         return input;
     }},
};

TEST(kEndOfInput, AfterEveryAnswerOnEveryPathTheQuestionDeclinesAndNothingIsRemoved) {
    const Release& release = PackedRelease();
    ScratchDir tools;
    tools.write("command", MakingInterpreter);
    chmod(tools.file("command").c_str(), 0755);
    long runs = 0;
    for (const Path& path : Paths()) {
        for (size_t k = 0; k <= AnswerCount(path); ++k) {
            Script script = ScriptFor(path, k);
            for (const Ending& ending : Endings) {
                SCOPED_TRACE(path.what + ", input ends after " + std::to_string(k) + " answers, " +
                             ending.what);
                ScratchDir dir;
                if (path.installed)
                    PlaceOldInstallation(dir, release.bytes);
                else
                    PlaceNewInstallation(dir, release.bytes);
                std::map<std::string, std::string> before = SnapshotEntries(dir.path());
                Outcome outcome =
                    RunRelease(dir, ending.input(script.answers),
                               {{"COMSPEC", path.interpreter ? tools.file("command") : support::Unset}});
                ++runs;
                if (script.whole) {
                    EXPECT_EQ(outcome.exitCode, 0);
                    EXPECT_EQ(outcome.output.substr(0, script.transcript.size()), script.transcript);
                    continue;
                }
                EXPECT_EQ(outcome.exitCode, 200);
                EXPECT_EQ(outcome.output, script.transcript);
                std::map<std::string, std::string> after = SnapshotEntries(dir.path());
                // The backups are what an upgrade adds before its last question.
                for (const char* made : {"ZELVANE.AUT", "OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"})
                    after.erase(made);
                EXPECT_EQ(TreeChanges(before, after), std::vector<std::string>{});
            }
        }
    }
    Figure("ends of input", runs);
}

}  // namespace

// A parent may start the installer with a standard handle closed. Its
// number must not go to the release file or a member: the console would
// then take the release's bytes for the user's answers, or write its
// lines into a member. A closed input is no input, a closed output goes
// nowhere.
TEST(kEndOfInput, AClosedStandardHandleIsNoInputAndNoOutput) {
    const Release& release = PackedRelease();
    struct Case {
        std::string what;
        bool installed;
        std::string redirections;
        std::string answers;
        int exitCode;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"input closed, no installation", false, "<&-", "", 200,
         CrLfLines({spec::Banner, ""}) + "No Zelvane files found - is this a new installation? " +
             CrLfLines({"", "Installation cancelled, no files changed."})},
        {"input closed, an installation", true, "<&-", "", 200,
         spec::MenuTranscript("Zelvane 1.31") + "Which option do you desire? " +
             CrLfLines({"", "Upgrade cancelled, no files changed."})},
        {"input and error closed", true, "<&- 2>&-", "", 200,
         spec::MenuTranscript("Zelvane 1.31") + "Which option do you desire? " +
             CrLfLines({"", "Upgrade cancelled, no files changed."})},
        {"output closed", false, ">&-", "y\n", 0, ""},
        {"output and error closed", false, ">&- 2>&-", "y\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.installed)
            PlaceOldInstallation(dir, release.bytes);
        else
            PlaceNewInstallation(dir, release.bytes);
        std::map<std::string, std::string> before = SnapshotEntries(dir.path());
        Outcome outcome =
            host::RunIn(dir.path(), "/bin/sh", {"-c", "exec ./ZV-1057B.EXE " + c.redirections}, c.answers);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.output, c.output);
        if (c.exitCode == 0)
            EXPECT_EQ(TreeChanges(CleanInstallationTree(release), SnapshotEntries(dir.path())),
                      std::vector<std::string>{});
        else
            EXPECT_EQ(TreeChanges(before, SnapshotEntries(dir.path())), std::vector<std::string>{});
    }
}

// A parent may leave the terminal in non-blocking mode. "Nothing typed
// yet" is then no end of input, and an output that is full for a moment
// loses no line: the installer waits for the answer and for the room.
TEST(kEndOfInput, NonBlockingHandlesMakeTheInstallerWaitNotGiveUp) {
    const std::vector<long> sizes = {4L << 20, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5};
    const Release& release = PackedRelease(sizes);
    ScratchDir dir;
    PlaceNewInstallation(dir, release.bytes);
    Session run(dir.path(), dir.file(ReleaseName), {}, SmallNonBlockingPipes);
    const std::string head =
        CrLfLines({spec::Banner, ""}) + "No Zelvane files found - is this a new installation? ";
    ASSERT_TRUE(run.WaitFor(head));
    usleep(300000);
    EXPECT_EQ(run.output(), head) << "the question was given up before it was answered";
    run.Send("y\n");
    usleep(300000);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(host::MaskLabels(run.output()),
              NewInstallationHead() + host::ExtractionTranscript(sizes) + CompleteEnd());
    for (const auto& [name, bytes] : release.members) EXPECT_TRUE(dir.read(name) == bytes) << Shown(name);
}
