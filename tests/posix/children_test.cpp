// Child programs: the command tail as DOS cuts it, the inherited directory,
// environment and handles, waiting, and Ctrl-C belonging to the child.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "scratch.h"

using ChildPrograms = ScratchDirectory;

namespace {

// Records how it was started.
const char Recorder[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$0\" > started.txt\n"
    "for word in \"$@\"; do printf '[%s]' \"$word\" >> started.txt; done\n"
    "pwd > directory.txt\n"
    "printf '%s' \"$ZVTEST_INHERITED\" > environment.txt\n";

// Leaves its file only after a pause, so it is there afterwards only if
// the caller waited.
const char Slow[] =
    "#!/bin/sh\n"
    "sleep 0.3\n"
    "echo done > finished.txt\n";

struct TailCase {
    const char* what;
    std::string commandLine;
    std::string words;  // as the child received them
};

}  // namespace

TEST_F(ChildPrograms, RunProgramPassesTheCutTailAsWords) {
    const std::string x120(120, 'x');
    const TailCase Cases[] = {
        {"empty tail", "", ""},
        {"only blanks", "   ", ""},
        {"backup command", "/c PKZIP -ex OLD-CFG.ZIP *.CFG", "[/c][PKZIP][-ex][OLD-CFG.ZIP][*.CFG]"},
        {"repeated blanks", " a  b ", "[a][b]"},
        {"126 characters", std::string(126, 'y'), "[" + std::string(126, 'y') + "]"},
        {"cut at 126", std::string(130, 'z'), "[" + std::string(126, 'z') + "]"},
        {"a word cut short", x120 + " abcdefghij", "[" + x120 + "][abcde]"},
    };
    WriteFile("RECORD.SH", Recorder, 0755);
    std::string program = path_ + "/RECORD.SH";
    for (const TailCase& c : Cases) {
        SCOPED_TRACE(c.what);
        RunProgram(program.c_str(), c.commandLine.c_str());
        EXPECT_EQ(ReadFile("started.txt"), program + "\n" + c.words);
    }
}

TEST_F(ChildPrograms, RunProgramSharesDirectoryAndEnvironment) {
    WriteFile("RECORD.SH", Recorder, 0755);
    setenv("ZVTEST_INHERITED", "from the installer", 1);
    RunProgram("RECORD.SH", "");
    unsetenv("ZVTEST_INHERITED");
    EXPECT_EQ(ReadFile("directory.txt"), path_ + "\n");
    EXPECT_EQ(ReadFile("environment.txt"), "from the installer");
}

TEST_F(ChildPrograms, RunProgramWaitsForTheChild) {
    WriteFile("SLOW.SH", Slow, 0755);
    RunProgram("SLOW.SH", "");
    EXPECT_EQ(ReadFile("finished.txt"), "done\n");
}

TEST_F(ChildPrograms, RunProgramOfAMissingProgramReturns) {
    RunProgram((path_ + "/MISSING.EXE").c_str(), "/c anything");
    EXPECT_TRUE(Entries().empty());
}

// A Ctrl-C at the terminal goes to the whole process group: while a child
// runs it is the child's to act on, and only afterwards ends the installer.
TEST_F(ChildPrograms, BreakIsIgnoredOnlyWhileAChildRuns) {
    WriteFile("BREAK.SH",
              "#!/bin/sh\n"
              "kill -INT $PPID\n"
              "sleep 0.2\n"
              "echo survived > parent.txt\n",
              0755);
    WriteFile("SELF.SH",
              "#!/bin/sh\n"
              "kill -INT $$\n"
              "sleep 0.2\n"
              "echo survived > child.txt\n",
              0755);
    Outcome outcome = RunInChild([] {
        static char name[] = "zv-install";
        static char* argv[] = {name, nullptr};
        StartPlatform(1, argv);
        RunProgram("BREAK.SH", "");
        RunProgram("SELF.SH", "");
        Put(1, "returned");
        raise(SIGINT);
        Put(1, " and went on");
    });
    EXPECT_EQ(outcome.output, "returned");
    EXPECT_EQ(outcome.exitCode, kExitBreak);
    EXPECT_EQ(ReadFile("parent.txt"), "survived\n") << "the installer waited through the break";
    EXPECT_EQ(ReadFile("child.txt"), "<missing>") << "the child kept the default action";
}
