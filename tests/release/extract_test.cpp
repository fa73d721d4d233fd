// extract: the members come out as the installer would write them, a
// damaged one is named and not written, and files already there stay
// unless --force is given.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/release/fixture.h"
#include "tests/spec/table.h"
#include "tests/support/content.h"
#include "tools/release/commands.h"
#include "tools/release/output.h"

namespace fs = std::filesystem;

namespace {

using ExtractTest = ReleaseTest;

// The stamp is 19 February 1992, 01:01:00 local time, whatever the zone
// observes that day: in a southern zone it is summer time, and the hour
// taken as standard time would be one later. The modification time is
// that second and no nanosecond past it; the access time stays the
// write's own (the file system's clock is coarse, hence the second's
// leeway).
TEST_F(ExtractTest, RoundTripGivesTheMembersWithTheReleaseStamp) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    fs::create_directory(Path("new"));
    const struct {
        const char* zone;
        time_t stamp;
    } zones[] = {
        {"UTC0", 698461260},                          // 1992-02-19 01:01:00 UTC
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 698421660},  // 01:01:00 at UTC+11, summer time
    };
    int index = 0;
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.zone);
        std::string out = Path("new/dir" + std::to_string(index++));
        RunOptions options;
        options.environment = {{"TZ", zone.zone}};
        time_t before = time(nullptr);
        Outcome extracted = RunTool({"extract", release, out}, options);
        ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
        EXPECT_EQ(extracted.errors, "");
        std::vector<std::string> expected;
        for (int n = 1; n <= kMembers; ++n) {
            SCOPED_TRACE(n);
            std::string path = out + "/" + MemberName(n);
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, zone.stamp);
            EXPECT_EQ(st.st_mtim.tv_nsec, 0);
            EXPECT_GE(st.st_atim.tv_sec, before - 1);
            EXPECT_EQ(ReadBytes(path), contents_[n - 1]);
            expected.push_back(MemberName(n));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(out), expected);  // nothing else, no temporary file
    }
}

// Members are data, created as the installer creates them: readable and
// writable as the umask allows, never executable. A DIR that extract
// makes is an ordinary directory, 0777 less the umask.
TEST_F(ExtractTest, DirAndMembersAreCreatedAsTheUmaskAllowsAndMembersNotExecutable) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    for (int umask : {0, 027}) {
        SCOPED_TRACE(umask);
        RunOptions options;
        options.umask = umask;
        std::string out = Path("out" + std::to_string(umask));
        Outcome extracted = RunTool({"extract", release, out}, options);
        ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
        struct stat made;
        ASSERT_EQ(stat(out.c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, 0777u & ~unsigned(umask)) << out;
        for (int n = 1; n <= kMembers; ++n) {
            struct stat st;
            ASSERT_EQ(stat((out + "/" + MemberName(n)).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666u & ~unsigned(umask)) << MemberName(n);
        }
    }
}

// Another producer's release has no record to check the members against:
// extract writes them all and says so, as the installer installs them.
TEST_F(ExtractTest, AReleaseWithoutRecordIsExtractedWhole) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    WriteBytes(release, spec::WithoutRecord(ReadBytes(release)));
    std::string out = Path("out");
    Outcome extracted = RunTool({"extract", release, out});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
    EXPECT_EQ(extracted.errors, "");
    EXPECT_EQ(extracted.output, release + ": 12 members written to " + out + ", no record to check them\n");
    for (int n = 1; n <= kMembers; ++n) EXPECT_EQ(ReadBytes(out + "/" + MemberName(n)), contents_[n - 1]) << n;
}

// Every member whole and matching is not yet a sound release: a fault
// outside the members (here the program in front of the table) still ends
// with exit code 1 and no line of success, as verify would refuse it.
TEST_F(ExtractTest, AFaultOutsideTheMembersFailsThoughEveryMemberIsWritten) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    SpoilProgram(release);
    std::string out = Path("out");
    Outcome extracted = RunTool({"extract", release, out});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_EQ(extracted.output, "");
    EXPECT_EQ(extracted.errors, "zv-release: " + release +
                                    ": the program in front of the table is no MZ or ELF program: it begins with "
                                    "5a 56 48 45\n");
    EXPECT_EQ(Entries(out).size(), size_t(kMembers)) << "each member is sound, and written";
}

TEST_F(ExtractTest, DamagedMemberIsNamedAndNotWritten) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    InstallerView view = ReadAsInstaller(ReadBytes(release));
    {
        // The inner block closes the stream, and so flushes the changed byte, before the tool
        // opens the release.
        std::fstream file(release, std::ios::in | std::ios::out | std::ios::binary);
        // Indexes here count from 0, so offset[5], key[5] and contents_[5] all belong to member 6.
        file.seekp(view.offset[5] + 7);
        // A stored byte is the plain byte XOR the member's key, so this flips just the lowest bit
        // of the decoded byte. With plain 0x41 and key 0x5a, 0x1b is stored; 0x1a is written
        // instead and decodes to 0x40.
        file.put(char(contents_[5][7] ^ view.key[5] ^ 0x01));
    }
    std::string out = Path("out");
    fs::create_directory(out);
    // With --force this file could be replaced, so its survival shows that the damage was found
    // before the old contents were lost.
    WriteBytes(out + "/" + MemberName(6), "kept");
    Outcome extracted = RunTool({"extract", "--force", release, out});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_EQ(extracted.output, "");
    ASSERT_EQ(SplitLines(extracted.errors).size(), 1u) << extracted.errors;
    EXPECT_EQ(extracted.errors.rfind("zv-release: " + release + ": member 6 ZV05<FF>.131: CRC-32 ", 0),
              0u) << extracted.errors;
    EXPECT_EQ(ReadBytes(out + "/" + MemberName(6)), "kept");
    // The member after the damaged one still comes out: one fault does not stop the rest.
    EXPECT_EQ(ReadBytes(out + "/" + MemberName(7)), contents_[6]);
    // Eleven extracted members and the kept file make twelve; a temporary file left by the failed
    // member would be a thirteenth.
    EXPECT_EQ(Entries(out).size(), size_t(kMembers));
}

// A member of 8 MiB is read in two halves at once. When the release seems
// to end inside the first half while the second reads whole, the count
// said is what was read up to that end, and the member is not written.
TEST_F(ExtractTest, AFirstHalfThatEndsEarlyGivesItsOwnCountAlone) {
    fs::resize_file(members_ + "/ZV.EXE", uintmax_t(8) << 20);
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    const int64_t cut = int64_t(1) << 20 | 5, half = int64_t(4) << 20;
    RunOptions options;
    options.environment = FailingInput("ends-within:" + std::to_string(spec::kHeaderSize + cut) + ":" +
                                           std::to_string(spec::kHeaderSize + half),
                                       "r.exe");
    std::string out = Path("out");
    Outcome extracted = RunTool({"extract", release, out}, options);
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_EQ(extracted.output, "");
    EXPECT_EQ(extracted.errors, "zv-release: " + release + ": member 1 ZV.EXE: the release ended after " +
                                    std::to_string(cut) + " of its 8388608 bytes\n");
    EXPECT_FALSE(fs::exists(out + "/ZV.EXE"));
    EXPECT_EQ(Entries(out).size(), size_t(kMembers) - 1);
}

TEST_F(ExtractTest, MemberFilesAlreadyThereAreKeptUnlessForced) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    std::string out = Path("out");
    fs::create_directory(out);
    WriteBytes(out + "/ZVHELP.TXT", "mine");
    WriteBytes(out + "/" + MemberName(4), "mine too");

    Outcome refused = RunTool({"extract", release, out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find(out + " already holds ZV03<FF>.131, ZVHELP.TXT; give --force"),
              std::string::npos) << refused.errors;
    EXPECT_EQ(Entries(out), (std::vector<std::string>{MemberName(4), "ZVHELP.TXT"}));

    Outcome forced = RunTool({"extract", "--force", release, out});
    EXPECT_EQ(forced.exitCode, 0) << forced.errors;
    EXPECT_EQ(ReadBytes(out + "/ZVHELP.TXT"), contents_[11]);
    EXPECT_EQ(ReadBytes(out + "/" + MemberName(4)), contents_[3]);

    // Into the directory that holds the release under a member's name.
    fs::rename(release, out + "/ZV.EXE");
    Outcome self = RunTool({"extract", "--force", out + "/ZV.EXE", out});
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_EQ(self.errors, "zv-release: " + out + "/ZV.EXE is the same file as the release " + out +
                               "/ZV.EXE; it would be overwritten while being read\n");
    EXPECT_TRUE(ReadAsInstaller(ReadBytes(out + "/ZV.EXE")).valid);
}


// A DIR that cannot be made, opened or read: one line naming DIR and the
// system's reason, and nothing made. Root reads and searches any
// directory, so as root the one that may be opened but not searched is
// tried without those rights.
TEST_F(ExtractTest, ADirThatCannotBeMadeOpenedOrReadIsNamed) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    WriteBytes(Path("file"), "a file");
    fs::create_directory(Path("unsearchable"));
    fs::permissions(Path("unsearchable"), fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::string> dropRights = {"setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                                 "--"};
    const struct {
        std::string dir, says;
        bool withoutRootsRights;
    } cases[] = {
        {Path("file/dir"), "cannot create directory " + Path("file/dir") + ": Not a directory", false},
        {Path("file"), "cannot open directory " + Path("file") + ": Not a directory", false},
        {Path("unsearchable"), "cannot read directory " + Path("unsearchable") + ": Permission denied", true},
    };
    std::vector<std::string> before = Entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        std::vector<std::string> args{ReleaseTool(), "extract", release, c.dir};
        if (c.withoutRootsRights && geteuid() == 0) {
            std::vector<std::string> probe = dropRights;
            probe.push_back("true");
            if (RunTool(std::vector<std::string>(probe.begin() + 1, probe.end()), "", probe[0]).exitCode != 0) {
                std::printf("[ skipped  ] %s: setpriv cannot take root's rights here\n", c.dir.c_str());
                continue;
            }
            args.insert(args.begin(), dropRights.begin(), dropRights.end());
        }
        Outcome extracted = RunTool(std::vector<std::string>(args.begin() + 1, args.end()), "", args[0]);
        EXPECT_EQ(extracted.exitCode, 1);
        EXPECT_EQ(extracted.output, "");
        EXPECT_EQ(extracted.errors, "zv-release: " + c.says + "\n");
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(ReadBytes(Path("file")), "a file");
    }
    EXPECT_EQ(Entries(Path("unsearchable")), std::vector<std::string>{});
}

// Another process at work in DIR while extract writes: a spelling that
// extract is to remove goes first, or a directory takes its place; or a
// signal comes as the member after a damaged one begins. Extract runs in
// a child of the test, which acts as the temporary name of member `at` is
// drawn. DIR holds two spellings of ZVHELP.TXT to begin with, so that
// extract writes ZVHELP.TXT and removes both.
struct MeanwhileCase {
    const char* name;
    int damaged;  // the member damaged in the release, or 0
    int at;
    void (*act)(const std::string& dir);
    int exitCode;
    const char* errors;                // $D for DIR
    int written;                       // members 1 to `written` in DIR afterwards
    std::vector<std::string> left;     // and these entries beside them
};

const MeanwhileCase MeanwhileCases[] = {
    {"SpellingRemovedIsNoFailure", 0, 12, [](const std::string& dir) { fs::remove(dir + "/zvhelp.txt"); }, 0,
     "", 12, {}},
    {"DirectoryAtASpellingIsNamed", 0, 12,
     [](const std::string& dir) {
         fs::remove(dir + "/ZvHelp.Txt");  // so that the directory is met whichever comes first
         fs::remove(dir + "/zvhelp.txt");
         fs::create_directory(dir + "/zvhelp.txt");
     },
     1, "cannot remove $D/zvhelp.txt: Is a directory\n", 12, {"zvhelp.txt"}},
    {"SignalAfterADamagedMemberLeavesNoTemporaryFile", 6, 7, [](const std::string&) { raise(SIGTERM); },
     128 + SIGTERM, "", 5, {"ZvHelp.Txt", "zvhelp.txt"}},
};

int gDraws = 0;
const MeanwhileCase* gCase = nullptr;
std::string gDir;
std::string Acting() {
    if (++gDraws == gCase->at) gCase->act(gDir);
    char suffix[7];
    std::snprintf(suffix, sizeof suffix, "a%05d", gDraws);
    return suffix;
}

TEST_F(ExtractTest, WhatHappensMeanwhileInDir) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    const std::string intact = ReadBytes(release);
    InstallerView view = ReadAsInstaller(intact);
    for (const MeanwhileCase& c : MeanwhileCases) {
        SCOPED_TRACE(c.name);
        std::string bytes = intact;
        if (c.damaged != 0) bytes[size_t(view.offset[c.damaged - 1])] ^= 0x01;
        WriteBytes(release, bytes);
        std::string out = Path(c.name);
        fs::create_directory(out);
        WriteBytes(out + "/zvhelp.txt", "mine");
        WriteBytes(out + "/ZvHelp.Txt", "mine too");
        ChildEnd end = InChild(root_, [&] {
            gDraws = 0;
            gCase = &c;
            gDir = out;
            TemporarySuffix = Acting;
            int code = 1;
            try {
                code = Extract(release, out, true);
            } catch (const Failure& failure) {
                std::fprintf(stderr, "%s\n", failure.what());
            }
            std::fflush(nullptr);
            _exit(code);
        });
        std::string errors = c.errors;
        if (size_t at = errors.find("$D"); at != std::string::npos) errors.replace(at, 2, out);
        EXPECT_EQ(end.exitCode, c.exitCode) << end.errors;
        EXPECT_EQ(end.errors, errors);
        std::vector<std::string> expected = c.left;
        for (int n = 1; n <= c.written; ++n) expected.push_back(MemberName(n));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(out), expected);
    }
}

}  // namespace
