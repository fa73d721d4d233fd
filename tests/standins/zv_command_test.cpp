// zv-command as the installer runs it: "/c WORD ARGS...", WORD found the
// DOS way and run with its status passed on.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace standins_test;

// Puts small shell scripts into three scratch directories, runs ZvCommand with the first as its
// current directory and the other two as PATH, and compares exit code and output. A script made by
// place() prints the label of its directory and its own name, so the output tells which of several
// candidates ran. The parameterised suites cover the search order, the status passed on and the
// start of scripts; the single tests cover wrong switches, unknown words, arguments and host
// programs. The values of Where also index the labels in place(), so the two lists must keep the
// same order.
enum Where { Work, FirstOnPath, SecondOnPath };

// The last member may be left out: {Work, "PROG"} is a script, {Work, "PROG", true} a directory of
// that name.
struct Placed {
    Where where;
    std::string name;
    bool directory = false;
};

class ZvCommandTest : public ::testing::Test {
protected:
    const ScratchDir& dir(Where where) const {
        return where == Work ? work_ : where == FirstOnPath ? first_ : second_;
    }

    // A script that names where it lies, without an execute bit, as the
    // installer would have extracted it.
    void place(const Placed& placed) const {
        if (placed.directory) {
            dir(placed.where).makeDirectory(placed.name);
            return;
        }
        // Indexed by the value of Where: FirstOnPath is 1 and gives "first". A new place needs its
        // label at the same position.
        static const char* const labels[] = {"work", "first", "second"};
        // For {Work, "PROG.COM"} the script prints "work:PROG.COM". The name stands unquoted in
        // the shell line, so it must hold no character that the shell treats specially.
        dir(placed.where).write(placed.name, "#!/bin/sh\necho " + std::string(labels[placed.where]) + ":" +
                                                 placed.name + "\n");
    }

    // PATH names just the two scratch directories, so a host command cannot be found by accident.
    // The scripts have to manage with what the shell has built in and with absolute paths.
    Outcome run(const std::vector<std::string>& words) const {
        std::vector<std::string> argv = {ZvCommand};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunIn(work_.path(), argv, {{"PATH", first_.path() + ":" + second_.path()}});
    }

    ScratchDir work_, first_, second_;
};

struct SearchCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* title;
    std::vector<Placed> files;
    std::string word;
    // What place() makes the expected script print, without the line end: directory label, colon,
    // name as placed.
    std::string ran;
};

// Failures name the case, not its bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.title; }

class ZvCommandSearch : public ZvCommandTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ZvCommandSearch, RunsTheProgramDosWouldFind) {
    // Placed in the order of the list, so a directory must come before the files in it, as SUB
    // does before SUB/PROG.EXE.
    for (const Placed& placed : GetParam().files) place(placed);
    Outcome outcome = run({"/c", GetParam().word});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    EXPECT_EQ(outcome.output, GetParam().ran + "\n");
}

// Most cases add a rival that a wrong search would pick. In the first, PROG on PATH matches the
// word exactly and still loses to PROG.EXE in the current directory; in the second, PROG.BAT in
// the first PATH directory beats PROG.COM in the second. So the suffixes are tried in one
// directory before the next is looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvCommandSearch,
    ::testing::Values(
        SearchCase{"CurrentDirectoryBeforePath",
                   {{FirstOnPath, "PROG"}, {Work, "PROG.EXE"}}, "PROG", "work:PROG.EXE"},
        SearchCase{"PathDirectoriesInOrder",
                   {{SecondOnPath, "PROG.COM"}, {FirstOnPath, "PROG.BAT"}}, "PROG", "first:PROG.BAT"},
        SearchCase{"LaterPathDirectoryWhenEarlierLacksIt",
                   {{SecondOnPath, "PROG.EXE"}, {FirstOnPath, "OTHER.EXE"}}, "PROG", "second:PROG.EXE"},
        SearchCase{"WordAsGivenBeforeSuffixes",
                   {{Work, "PROG.BAT"}, {Work, "PROG.EXE"}, {Work, "PROG.COM"}, {Work, "PROG"}}, "PROG",
                   "work:PROG"},
        SearchCase{"ComBeforeExeBeforeBat",
                   {{Work, "PROG.BAT"}, {Work, "PROG.EXE"}, {Work, "PROG.COM"}}, "PROG", "work:PROG.COM"},
        SearchCase{"ExeBeforeBat", {{Work, "PROG.BAT"}, {Work, "PROG.EXE"}}, "PROG", "work:PROG.EXE"},
        SearchCase{"WordAndSuffixWithoutRegardToCase", {{Work, "Prog.Exe"}}, "pROG", "work:Prog.Exe"},
        SearchCase{"PkzipFoundAsPKZIP", {{FirstOnPath, "pkzip"}}, "PKZIP", "first:pkzip"},
        SearchCase{"ExactSpellingAmongCaseVariants",
                   {{Work, "PROG.EXE"}, {Work, "prog.exe"}}, "prog.exe", "work:prog.exe"},
        SearchCase{"DirectoryOfTheNameSkipped",
                   {{Work, "PROG", true}, {Work, "PROG.COM"}}, "PROG", "work:PROG.COM"},
        SearchCase{"ExtensionGivenIsKept",
                   {{Work, "PROG.COM"}, {Work, "PROG.BAT"}}, "PROG.BAT", "work:PROG.BAT"},
        SearchCase{"DirectoryPartSearchedAlone",
                   {{Work, "SUB", true}, {Work, "SUB/PROG.EXE"}, {FirstOnPath, "PROG.COM"}}, "SUB/prog",
                   "work:SUB/PROG.EXE"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.title); });

TEST_F(ZvCommandTest, UnknownCommandIsReportedWithExitCode1) {
    place({Work, "PROG", true});
    place({FirstOnPath, "PROGRAM.EXE"});
    // NOSUCH matches nothing, PROG only a directory, and PROGRA is just the beginning of
    // PROGRAM.EXE. SUB/PROGRAM has a directory part, so the PROGRAM.EXE on PATH must not be taken
    // for it.
    for (const char* word : {"NOSUCH", "PROG", "PROGRA", "SUB/PROGRAM"}) {
        Outcome outcome = run({"/c", word, "ARG"});
        EXPECT_EQ(outcome.exitCode, 1) << word;
        // The message belongs on standard output with a DOS line end, and standard error stays
        // empty.
        EXPECT_EQ(outcome.output, "Bad command or file name\r\n") << word;
        EXPECT_EQ(outcome.errors, "") << word;
    }
}

TEST_F(ZvCommandTest, MissingSlashCIsAUsageError) {
    // A program that DIR would find: if a wrong switch were let through, its line would show up in
    // the output.
    place({Work, "DIR.EXE"});
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare brace lists after it have none of their own. It stands for a call without any
    // arguments.
    for (std::vector<std::string> words :
         {std::vector<std::string>{}, {"DIR"}, {"/x", "DIR"}, {"-c", "DIR"}, {"/k", "DIR"}}) {
        Outcome outcome = run(words);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.output, "");
        // Searching backwards from position 0 can match only at the very start, so 0 means that
        // the text begins with the usage line.
        EXPECT_EQ(outcome.errors.rfind("usage: zv-command /c", 0), 0u) << outcome.errors;
    }
}

TEST_F(ZvCommandTest, UpperCaseSwitchAndEmptyCommandAreAccepted) {
    place({Work, "PROG.EXE"});
    Outcome upper = run({"/C", "PROG"});
    EXPECT_EQ(upper.exitCode, 0);
    EXPECT_EQ(upper.output, "work:PROG.EXE\n");
    Outcome empty = run({"/c"});
    EXPECT_EQ(empty.exitCode, 0);
    // Joined, so that one comparison demands that both streams are empty.
    EXPECT_EQ(empty.output + empty.errors, "");
}

TEST_F(ZvCommandTest, ArgumentsReachTheProgramUntouched) {
    // Gives *.AUT something to match: if the pattern were expanded on the way, the program would
    // print [X.AUT].
    work_.write("X.AUT", "");
    // Prints each argument in brackets on a line of its own, so that a split, joined or dropped
    // argument shows. The quotes around $@ keep the script's own shell from changing them.
    work_.write("ARGS.EXE", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    Outcome outcome = run({"/c", "ARGS", "OLD-CFG.ZIP", "*.AUT", "ZV0??.131", "ZV01" + ByteFF + ".131", "$HOME"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "[OLD-CFG.ZIP]\n[*.AUT]\n[ZV0??.131]\n[ZV01" + ByteFF + ".131]\n[$HOME]\n");
}

struct StatusCase {
    // One line of shell, run as the whole script; the test's name is made from it too.
    const char* body;
    int exitCode;
};

class ZvCommandStatus : public ZvCommandTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ZvCommandStatus, PassesTheChildsStatusOn) {
    // CHILD is found as CHILD.BAT. In the signal cases $$ is the script's own shell, so the child
    // itself dies: TERM is 15 and gives 143, INT is 2 and gives 130.
    work_.write("CHILD.BAT", std::string("#!/bin/sh\n") + GetParam().body + "\n");
    EXPECT_EQ(run({"/c", "CHILD"}).exitCode, GetParam().exitCode) << GetParam().body;
}

// A child ended by a signal gives 128 plus the signal's number, as a shell reports it.
INSTANTIATE_TEST_SUITE_P(Cases, ZvCommandStatus,
                         ::testing::Values(StatusCase{"exit 0", 0}, StatusCase{"exit 7", 7},
                                           StatusCase{"exit 255", 255}, StatusCase{"kill -TERM $$", 143},
                                           StatusCase{"kill -INT $$", 130}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                             // Test names allow no blanks or punctuation, so those are dropped:
                             // "kill -TERM $$" becomes killTERM and "exit 7" becomes exit7. Two
                             // bodies that differ only in such characters would clash.
                             std::string name;
                             for (const char* c = info.param.body; *c; ++c) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can have.
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

struct StartCase {
    const char* title;
    std::string content;
    mode_t mode;
    std::string out;
    int exitCode;
};

// Failures name the case, not its bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.title; }

class ZvCommandStart : public ZvCommandTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ZvCommandStart, StartsScriptsThroughTheirInterpreterLine) {
    work_.write("PROG.EXE", GetParam().content, GetParam().mode);
    // The scripts that print $1 show by "a1" that arguments still arrive when an interpreter is
    // put in front.
    Outcome outcome = run({"/c", "PROG", "a1"});
    EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output << outcome.errors;
    EXPECT_EQ(outcome.output, GetParam().out);
}

// In DosLineEnds the CR after /bin/sh must not count as part of the interpreter's name, while the
// CR after "echo dos" is the script's own and comes out again. In InterpreterArgument the -e has
// to reach sh: false then ends the script with 1 before the echo. A program that is found but
// cannot be started gives 126, and the message names what failed: the interpreter or the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvCommandStart,
    ::testing::Values(
        StartCase{"ScriptWithoutExecuteBit", "#!/bin/sh\necho \"sh $1\"\n", 0644, "sh a1\n", 0},
        StartCase{"ReadOnlyScript", "#!/bin/sh\necho \"sh $1\"\n", 0444, "sh a1\n", 0},
        StartCase{"ExecutableScript", "#!/bin/sh\necho \"sh $1\"\n", 0755, "sh a1\n", 0},
        StartCase{"DosLineEnds", "#!/bin/sh\r\necho dos\r\n", 0644, "dos\r\n", 0},
        StartCase{"InterpreterArgument", "#!/bin/sh -e\nfalse\necho not reached\n", 0644, "", 1},
        StartCase{"BlankAfterHashBang", "#! /bin/sh\necho blank $1\n", 0644, "blank a1\n", 0},
        StartCase{"MissingInterpreter", "#!/nonexistent/sh\necho\n", 0644, "Cannot run /nonexistent/sh\r\n",
                  126},
        StartCase{"NoInterpreterLineNoExecuteBit", "echo plain\n", 0644, "Cannot run ./PROG.EXE\r\n", 126}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.title); });

TEST_F(ZvCommandTest, HostProgramsRunDirectlyOnlyWithTheExecuteBit) {
    std::ifstream in("/bin/echo", std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops here if /bin/echo could not be read, as the rest would only test an empty file.
    ASSERT_FALSE(program.empty());
    work_.write("ECHO.EXE", program, 0755);
    Outcome runnable = run({"/c", "echo", "hello"});
    EXPECT_EQ(runnable.exitCode, 0);
    EXPECT_EQ(runnable.output, "hello\n");

    // The same bytes under the same name, so the missing execute bit alone accounts for the
    // different result.
    work_.write("ECHO.EXE", program, 0644);
    Outcome refused = run({"/c", "echo", "hello"});
    EXPECT_EQ(refused.exitCode, 126);
    EXPECT_EQ(refused.output, "Cannot run ./ECHO.EXE\r\n");
}

}  // namespace
