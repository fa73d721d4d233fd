// The ZV stand-in as an upgrade meets it: an extracted ZV.EXE without an
// execute bit, run through zv-command with "/c ZV EXPORT ZELVANE.AUT"; and
// as the user starts it after an installation, "ZV" alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace standins_test;

// Each test copies the script ZvScript into a scratch directory as ZV.EXE, adds the files of its
// case, runs ZV through ZvCommand and checks the exit code, the message and what is then in the
// directory. ZvExport covers the export, ZvStart the call without arguments, and the single tests
// cover other calls and failed writes. A failed write is brought about by a directory that stands
// under the name of the file to be written. File names differing only in case are distinct here,
// so the host's file system must tell them apart.
struct File {
    std::string name;
    std::string bytes;
    bool directory = false;
};

class ZvStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(ZvScript, std::ios::binary);
        std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A fatal failure in SetUp keeps the test body from running, so a missing script is
        // reported once, by its path.
        ASSERT_FALSE(script.empty()) << ZvScript;
        work_.write("ZV.EXE", script, 0644);
    }

    // Works through the list in order; the bytes of an entry marked as a directory are ignored.
    void make(const std::vector<File>& files) const {
        for (const File& file : files) {
            if (file.directory)
                work_.makeDirectory(file.name);
            else
                work_.write(file.name, file.bytes);
        }
    }

    // The word ZV has to be found as ZV.EXE in the current directory. With no args this is the
    // plain start that ZvStart tests.
    Outcome zv(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {ZvCommand, "/c", "ZV"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunIn(work_.path(), argv, {{"PATH", DosPath()}});
    }

    ScratchDir work_;
};

struct ExportCase {
    const char* title;
    std::vector<File> files;
    std::string writtenTo;  // the file that holds the export
    // The whole file, byte for byte, so anything left over from an earlier export counts as a
    // difference.
    std::string exported;
};

// Failures name the case, not its bytes.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.title; }

class ZvExport : public ZvStandIn, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ZvExport, WritesVersionAndDsiNamesAsDosLines) {
    make(GetParam().files);
    Outcome outcome = zv({"EXPORT", "ZELVANE.AUT"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    EXPECT_EQ(work_.read(GetParam().writtenTo), GetParam().exported);
    // An export that already exists in another spelling must be written in place, so no second
    // file in capitals may appear beside it.
    if (GetParam().writtenTo != "ZELVANE.AUT") {
        EXPECT_FALSE(work_.exists("ZELVANE.AUT"));
    }
}

// In the first case C.DSI is left out because it is a directory and X.DAT because of its suffix,
// while b.dsi is listed in its own spelling. The byte 1A ends the text of the parameter file, so
// "v4" is its first line. The old export is longer than the new one, so a file that was not
// shortened would still show its tail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvExport,
    ::testing::Values(
        ExportCase{"FirstLineAndDsiFiles",
                   {{"ZELVANE.PRM", "Zelvane 1.31\r\nsecond line\r\n"}, {"A.DSI", "x"}, {"b.dsi", "y"},
                    {"C.DSI", "", true}, {"X.DAT", "z"}},
                   "ZELVANE.AUT",
                   "Zelvane 1.31\r\nA.DSI\r\nb.dsi\r\n"},
        ExportCase{"ParameterFileOfAnotherCase", {{"zelvane.prm", "v2\r\n"}}, "ZELVANE.AUT", "v2\r\n"},
        ExportCase{"UnixLineEndsAndNoFinalLineEnd", {{"ZELVANE.PRM", "v3"}, {"N" + ByteFF + ".DSI", ""}},
                   "ZELVANE.AUT", "v3\r\nN" + ByteFF + ".DSI\r\n"},
        ExportCase{"LineEndsAtEndOfFileMark", {{"ZELVANE.PRM", "v4\x1A\r\n"}}, "ZELVANE.AUT", "v4\r\n"},
        ExportCase{"NoParameterFileGivesAnEmptyFirstLine", {}, "ZELVANE.AUT", "\r\n"},
        ExportCase{"EarlierExportOfAnotherCaseOverwritten",
                   {{"ZELVANE.PRM", "v5\r\n"}, {"zelvane.aut", "old export, longer than the new\r\n"}},
                   "zelvane.aut", "v5\r\n"}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.title); });

TEST_F(ZvStandIn, OtherCallsSayOneLineAndWriteNothing) {
    make({{"ZELVANE.PRM", "v1\r\n"}});
    // Taken after ZV.EXE and the parameter file are in place, so a later difference comes from the
    // call itself.
    std::vector<std::string> before = work_.names();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"/X"}, {"EXPORT"}, {"EXPORT", "A", "B"}, {"IMPORT", "ZELVANE.AUT"}}) {
        Outcome outcome = zv(args);
        EXPECT_EQ(outcome.exitCode, 0);
        // At least one character before CR LF; it also keeps the subtraction in the next check
        // from wrapping below zero.
        ASSERT_GE(outcome.output.size(), 3u);
        // The first CR LF is also the last two bytes, so the output is exactly one line.
        EXPECT_EQ(outcome.output.find("\r\n"), outcome.output.size() - 2) << outcome.output;
        EXPECT_EQ(work_.names(), before);
    }
}

TEST_F(ZvStandIn, UnwritableExportFileIsReportedAndNothingElseChanges) {
    // The directory zelvane.aut matches the export's name in another case and cannot be written as
    // a file. The message still gives the name as the caller typed it.
    make({{"ZELVANE.PRM", "v1\r\n"}, {"zelvane.aut", "", true}});
    std::vector<std::string> before = work_.names();
    Outcome outcome = zv({"EXPORT", "ZELVANE.AUT"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "ZV: cannot write ZELVANE.AUT\r\n");
    EXPECT_EQ(work_.names(), before);
    EXPECT_EQ(work_.read("ZELVANE.PRM"), "v1\r\n");
}

// Split into two literals because a hex escape takes in every hex digit that follows: unsplit,
// 1057 would become part of the escape.
const std::string Version = "Zelvane \xE1" "1057 Single-line";

struct StartCase {
    const char* title;
    std::vector<File> files;
    std::string parameters;  // the name ZELVANE.PRM is found under
    // The whole parameter file after the start: the new first line, then the old text from its
    // second line on.
    std::string written;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.title; }

class ZvStart : public ZvStandIn, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ZvStart, NamesItsVersionInTheFirstLineAndKeepsTheRest) {
    make(GetParam().files);
    Outcome outcome = zv({});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    // The message says ZELVANE.PRM even when the file is spelled zelvane.prm on disk.
    EXPECT_EQ(outcome.output, Version + ": ZELVANE.PRM now names this version\r\n");
    EXPECT_EQ(work_.read(GetParam().parameters), GetParam().written);
    std::vector<std::string> names = {"ZV.EXE", GetParam().parameters};
    // names() returns its list sorted bytewise, so the expected one must be too: ZELVANE.PRM comes
    // before ZV.EXE, but zelvane.prm after it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(work_.names(), names) << "nothing else is left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZvStart,
    ::testing::Values(
        StartCase{"OldVersionReplacedRestKept", {{"ZELVANE.PRM", "Zelvane 1.31\r\nnode 1:201/1\r\n"}}, "ZELVANE.PRM",
                  Version + "\r\nnode 1:201/1\r\n"},
        StartCase{"ParameterFileOfAnotherCase", {{"zelvane.prm", "v2\r\nrest\r\n"}}, "zelvane.prm",
                  Version + "\r\nrest\r\n"},
        StartCase{"OneLineWithoutLineEnd", {{"ZELVANE.PRM", "v3"}}, "ZELVANE.PRM", Version + "\r\n"},
        StartCase{"NoParameterFileMakesOne", {}, "ZELVANE.PRM", Version + "\r\n"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.title); });

// The new file cannot be made: the old one stays as it was.
TEST_F(ZvStandIn, StartThatCannotWriteSaysSoAndKeepsTheParameters) {
    // The directory takes the name ZELVANE.$$$, so no file can be written there. The message names
    // ZELVANE.PRM, the file the user knows.
    make({{"ZELVANE.PRM", "v1\r\nrest\r\n"}, {"ZELVANE.$$$", "", true}});
    Outcome outcome = zv({});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "ZV: cannot write ZELVANE.PRM\r\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(work_.read("ZELVANE.PRM"), "v1\r\nrest\r\n");
}

}  // namespace

namespace {

// Zelvane's own files are written as the installer writes its members: a
// link at the name is replaced by a file, and what it reaches, outside
// the folder or nowhere, stays as it was.
TEST_F(ZvStandIn, ALinkAtAFileItWritesIsReplacedNotWrittenThrough) {
    ScratchDir outside;
    outside.write("precious", "outside bytes");
    for (const char* name : {"ZELVANE.AUT", "ZELVANE.PRM"}) {
        for (const std::string& target : {outside.file("precious"), outside.file("missing")}) {
            SCOPED_TRACE(std::string(name) + " -> " + target);
            unlink(work_.file(name).c_str());
            ASSERT_EQ(symlink(target.c_str(), work_.file(name).c_str()), 0);
            Outcome outcome = std::string(name) == "ZELVANE.AUT" ? zv({"EXPORT", "ZELVANE.AUT"}) : zv({});
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
            struct stat status;
            ASSERT_EQ(lstat(work_.file(name).c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(outside.read("precious"), "outside bytes");
            EXPECT_FALSE(outside.exists("missing"));
        }
    }
}

}  // namespace
