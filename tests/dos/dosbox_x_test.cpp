// What DOSBox-X shows faithfully on a FAT image: every member carries the
// release's date and time and the children's files the session's date, the
// image stays clean through a whole installation and an upgrade, Ctrl-C at
// a question ends the installer at once, and a break during PKZIP ends at
// the problem prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "dosbox_x.h"
#include "fat_image.h"
#include "request_log.h"
#include "scenario.h"
#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/texts.h"
#include "tests/support/host.h"
#include "tests/support/zip_entries.h"

using namespace dos;

namespace {


struct XRun {
    host::ScratchDir dir;
    int exitCode = -1;
    std::string output;
    std::string requestLog;  // when run under LOGGER
    std::string imagePath() const { return dir.file("out/c.img"); }
};

// The DOS release as ZV-1057B.EXE on an image with files, run with answers,
// or from the console under LOGGER with Ctrl-C pressed as soon as the batch
// is about to start it: the key waits in the keyboard buffer until the
// installer reads its first answer.
void RunOnImage(XRun& run, const std::vector<std::pair<std::string, std::string>>& files, const std::string& answers,
                bool ctrlC = false) {
    mkdir(run.dir.file("in").c_str(), 0755);
    mkdir(run.dir.file("in/BIN").c_str(), 0755);
    FatImage image(run.dir.file("in/c.img"));
    image.put("ZV-1057B.EXE", DosRelease());
    for (const auto& [name, bytes] : files) image.put(name, bytes == OldMainProgram ? DosOldMainProgram() : bytes);
    run.dir.write("in/BIN/PKZIP.EXE", DosArchiver());
    run.dir.write("in/ANS.TXT", answers);
    const bool console = ctrlC;
    if (console) run.dir.write("in/BIN/LOGGER.EXE", host::ReadFile(ZV_DOS_LOGGER));
    run.dir.write("in/T.BAT", ExitCodeBatch("ZV-1057B.EXE", "D:", "D:\\BIN", console,
                                            console ? "D:\\BIN\\LOGGER INSTALL\r\necho started > D:\\STARTED.TXT" : "",
                                            console ? "D:\\BIN\\LOGGER DUMP D:\\LOG.TXT" : ""));
    run.dir.write("dosbox.conf", DosBoxXConfiguration());
    std::vector<std::string> extra;
    if (ctrlC) extra = {"--ctrl-c-after", "STARTED.TXT", "0"};
    SessionEnd end = RunDosBoxX(run.dir.path(), extra);
    ASSERT_TRUE(end.ok) << end.problem << "\n" << end.log;
    run.exitCode = ReadExitCode(run.dir.file("out"));
    run.output = run.dir.read("out/OUT.TXT");
    if (console) run.requestLog = run.dir.read("out/LOG.TXT");
}

// Without the emulator's package the DOSBox-X cases are skipped, saying how
// to install it, rather than failed: a plain clone has not installed it.
class DosBoxX : public DosBoxXFixture<> {};

void ExpectStampedMembers(const FatImage& image) {
    std::vector<DirectoryEntry> entries = image.rootDirectory();
    for (const auto& [name, bytes] : Members()) {
        SCOPED_TRACE(name);
        auto entry = std::find_if(entries.begin(), entries.end(), [&](const DirectoryEntry& e) { return e.name == name; });
        ASSERT_NE(entry, entries.end()) << "no entry with exactly this name";
        EXPECT_EQ(entry->date, spec::kStampDate);
        EXPECT_EQ(entry->time, spec::kStampTime);
        EXPECT_EQ(entry->size, bytes.size());
    }
}

TEST_F(DosBoxX, StampsEveryMemberOfANewInstallationAndLeavesTheImageClean) {
    XRun run;
    RunOnImage(run, {}, "y\r\n");
    EXPECT_EQ(run.exitCode, 0);
    FatImage image = FatImage::Existing(run.imagePath());
    ExpectStampedMembers(image);
    EXPECT_EQ(image.check(), "");
    host::ScratchDir files;
    image.copyOut(files.path());
    for (const auto& [name, bytes] : Members()) EXPECT_EQ(files.read(name), bytes) << name;
    EXPECT_FALSE(files.exists("ZV-1057B.EXE"));
}

// An upgrade re-creates the old program files: the image must stay clean,
// and the archives PKZIP wrote through COMMAND.COM must pass unzip -t.
TEST_F(DosBoxX, UpgradesAtLevelThreeWithCleanImageAndSoundArchives) {
    XRun run;
    RunOnImage(run,
        {{"ZV.EXE", OldMainProgram},
         {"ZELVANE.PRM", "Zelvane 1.31 Single-line\r\n"},
         {"ZVNODE1.DSI", "session 1\r\n"},
         {"ZV01\xFF.131", "old overlay"},
         {"ZVNODEL.DAT", "node database"}},
        "3\r\ny\r\n");
    EXPECT_EQ(run.exitCode, 0);
    FatImage image = FatImage::Existing(run.imagePath());
    ExpectStampedMembers(image);
    EXPECT_EQ(image.check(), "");
    host::ScratchDir files;
    image.copyOut(files.path());
    for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"}) {
        SCOPED_TRACE(archive);
        std::string output;
        EXPECT_EQ(RunTool({"unzip", "-t", files.file(archive)}, &output), 0) << output;
        std::map<std::string, support::ZipEntry> entries;
        std::string problem;
        EXPECT_TRUE(support::ReadZipEntries(files.read(archive), &entries, &problem)) << problem;
    }
    // Files that the children made carry the date the session set.
    int childFiles = 0;
    for (const DirectoryEntry& entry : image.rootDirectory()) {
        if (entry.name != "ZELVANE.AUT" && entry.name.compare(0, 4, "OLD-") != 0) continue;
        ++childFiles;
        EXPECT_EQ(entry.date, kSessionDate) << entry.name;
    }
    EXPECT_EQ(childFiles, 4) << "the export and three archives";
    std::map<std::string, support::ZipEntry> software;
    std::string problem;
    ASSERT_TRUE(support::ReadZipEntries(files.read("OLD-SOFT.ZIP"), &software, &problem)) << problem;
    EXPECT_EQ(software["ZV.EXE"].bytes, DosOldMainProgram());
    EXPECT_EQ(software["ZV01\xFF.131"].bytes, "old overlay");
}

// DOSBox-X echoes ^C and calls the installer's break handler, which ends
// the program at once with exit code 255: nothing is written after the
// question and nothing changes. This DOSBox-X then replaces the exit code
// that a break handler asked for with 0, so the code is read from the
// request the handler made, in LOGGER's log.
TEST_F(DosBoxX, StopsAtOnceOnCtrlCAtAQuestion) {
    const struct {
        const char* question;
        std::vector<std::pair<std::string, std::string>> files;
        std::string transcript;
    } cases[] = {
        {"new installation", {}, spec::CrLfLines({spec::Banner, ""}) + "No Zelvane files found - is this a new installation? "},
        {"upgrade menu",
         {{"ZV.EXE", "old program"}, {"ZELVANE.PRM", "Zelvane 1.31\r\n"}},
         spec::MenuTranscript("Zelvane 1.31") + "Which option do you desire? "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        XRun run;
        RunOnImage(run, c.files, "", true);
        EXPECT_EQ(run.output, c.transcript + "^C\r\n");
        std::vector<Request> requests = RequestsOf(ParseRequestLog(run.requestLog), "ZV-1057B.EXE");
        ASSERT_FALSE(requests.empty()) << run.requestLog;
        EXPECT_EQ(requests.back().ax, 0x4CFF) << "the last request: exit with code 255";
        EXPECT_EQ(requests[requests.size() - 2].ax >> 8, 0x3F) << "made while reading the answer";
        host::ScratchDir files;
        FatImage::Existing(run.imagePath()).copyOut(files.path());
        std::vector<std::string> expected = {"ZV-1057B.EXE"};
        for (const auto& file : c.files) expected.push_back(file.first);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files.names(), expected);
    }
}

// A break while PKZIP stores a large node database ends PKZIP alone. Its
// archive never gets its name, so the installer asks about it as about any
// missing archive, and A keeps every old file. A PKZIP.BAT ahead of the
// stand-in on the PATH leaves the mark the key waits for (behind gotos:
// this shell opens the file of a redirection even when the "if" before it
// is false). The key is pressed 300 ms later, when PKZIP runs (it takes
// between 1.5 and 3 s for the 4 MiB here); pressed while the shell still
// reads the batch, it would stop the batch instead. Ctrl-Break reaches
// PKZIP at the status poll after each write, so it cuts the node database
// part way; a typed Ctrl-C only at PKZIP's next console line, once the
// member is whole.
struct BreakCase {
    const char* name;
    const char* runnerOption;
    bool midMember;
};

class BreakDuringPkzipTest : public DosBoxXFixture<::testing::TestWithParam<BreakCase>> {};

TEST_P(BreakDuringPkzipTest, EndsAtTheProblemPromptAndAKeepsEveryOldFile) {
    std::string nodes;
    for (long i = 0; nodes.size() < (4u << 20); ++i)
        nodes += "node " + std::to_string(i) + " 2:201/" + std::to_string(i % 977) + "\r\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"ZV.EXE", DosOldMainProgram()},
        {"ZELVANE.PRM", "Zelvane 1.31 Single-line\r\n"},
        {"ZVNODE1.DSI", "session 1\r\n"},
        {"ZV01\xFF.131", "old overlay"},
        {"ZVNODEL.DAT", nodes},
    };
    XRun run;
    mkdir(run.dir.file("in").c_str(), 0755);
    mkdir(run.dir.file("in/BIN").c_str(), 0755);
    mkdir(run.dir.file("in/WRAP").c_str(), 0755);
    FatImage built = FatImage::ForHardDisk(run.dir.file("fs.img"), 20160);
    built.put("ZV-1057B.EXE", DosRelease());
    for (const auto& [name, bytes] : files) built.put(name, bytes);
    run.dir.write("in/c.img", HardDisk(run.dir.read("fs.img")));
    run.dir.write("in/BIN/PKZIP.EXE", DosArchiver());
    run.dir.write("in/WRAP/PKZIP.BAT",
                  "@echo off\r\n"
                  "if not \"%1\"==\"OLD-DATA.ZIP\" goto run\r\n"
                  "echo zipping > D:\\ZIPPING.TXT\r\n"
                  ":run\r\n"
                  "D:\\BIN\\PKZIP.EXE %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"
                  "if errorlevel 255 goto broken\r\n"
                  "goto end\r\n"
                  ":broken\r\n"
                  "echo broken > D:\\BROKEN.TXT\r\n"
                  ":end\r\n");
    run.dir.write("in/ANS.TXT", "3\r\nA\r\n");
    run.dir.write("in/T.BAT", ExitCodeBatch("ZV-1057B.EXE", "D:", "D:\\WRAP;D:\\BIN", false, "", ""));
    std::string configuration = DosBoxXConfiguration();
    configuration.replace(configuration.find("-t floppy"), 9, "-t hdd");
    run.dir.write("dosbox.conf", configuration);
    SessionEnd session = RunDosBoxX(run.dir.path(), {GetParam().runnerOption, "ZIPPING.TXT", "300"}, 120);
    ASSERT_TRUE(session.ok) << session.problem << "\n" << session.log;
    run.exitCode = ReadExitCode(run.dir.file("out"));
    run.output = run.dir.read("out/OUT.TXT");

    const std::string prompt = "*** Unable to create OLD-DATA.ZIP *** USER OPTION:  A)bort or C)ontinue?\r\n";
    EXPECT_EQ(run.exitCode, 200) << run.output;
    EXPECT_TRUE(run.dir.exists("out/BROKEN.TXT")) << "PKZIP ended with status 255 after the break";
    EXPECT_NE(run.output.find("--- Saving data files in OLD-DATA.ZIP\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(prompt), std::string::npos) << run.output;
    const std::string aborted = "\r\n" + prompt + "\r\nZelvane installation aborted.\r\n";
    ASSERT_GE(run.output.size(), aborted.size());
    EXPECT_EQ(run.output.substr(run.output.size() - aborted.size()), aborted);

    run.dir.write("fs.img", FileSystemOf(run.dir.read("out/c.img")));
    FatImage image = FatImage::Existing(run.dir.file("fs.img"));
    EXPECT_EQ(image.check(), "");
    host::ScratchDir left;
    image.copyOut(left.path());
    for (const auto& [name, bytes] : files) EXPECT_EQ(left.read(name), bytes) << name;
    for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP"}) {
        std::string output;
        EXPECT_EQ(RunTool({"unzip", "-t", left.file(archive)}, &output), 0) << archive << "\n" << output;
    }
    EXPECT_EQ(left.names(), (std::vector<std::string>{"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "ZELVANE.AUT", "ZELVANE.PRM",
                                                      "ZV-1057B.EXE", "ZV.EXE", "ZV01\xFF.131", "ZVNODE1.DSI",
                                                      "ZVNODEL.DAT"}))
        << "no OLD-DATA.ZIP and no temporary file";

    // How far PKZIP had got: its temporary file, once deleted, keeps its
    // size in the directory. The node database is the archive's first
    // member, its data after a local header of 30 bytes and its name.
    std::vector<DirectoryEntry> deleted = image.deletedEntries();
    auto temporary = std::find_if(deleted.begin(), deleted.end(),
                                  [](const DirectoryEntry& e) { return e.name == "?KZIP$$$.TMP"; });
    ASSERT_NE(temporary, deleted.end()) << "PKZIP's temporary file is not among the deleted entries";
    const size_t dataStart = 30 + std::string("ZVNODEL.DAT").size();
    if (GetParam().midMember) {
        EXPECT_GT(temporary->size, dataStart) << "cut inside the node database";
        EXPECT_LT(temporary->size, dataStart + nodes.size()) << "cut inside the node database";
    } else {
        EXPECT_GT(temporary->size, dataStart + nodes.size()) << "cut after the whole node database";
    }
    std::cout << "PKZIP was cut after " << temporary->size << " bytes of OLD-DATA.ZIP\n";
}

INSTANTIATE_TEST_SUITE_P(DosBoxX, BreakDuringPkzipTest,
                         ::testing::Values(BreakCase{"CtrlBreakCutsTheMemberPartWay", "--ctrl-break-after", true},
                                           BreakCase{"TypedCtrlCCutsAtTheNextConsoleLine", "--ctrl-c-after", false}),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
