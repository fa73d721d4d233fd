// extract: the members come out as the installer would write them, a
// damaged one is named and not written, and files already there stay
// unless --force is given.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/release/fixture.h"
#include "tests/spec/table.h"
#include "tests/support/content.h"

namespace fs = std::filesystem;

namespace {

using ExtractTest = ReleaseTest;

TEST_F(ExtractTest, RoundTripGivesTheMembersWithTheReleaseStamp) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    std::string out = Path("new/dir");
    fs::create_directory(Path("new"));
    Outcome extracted = RunTool({"extract", release, out});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
    EXPECT_EQ(extracted.errors, "");
    std::vector<std::string> expected;
    for (int n = 1; n <= kMembers; ++n) {
        SCOPED_TRACE(n);
        std::string path = out + "/" + MemberName(n);
        EXPECT_EQ(ReadBytes(path), contents_[n - 1]);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, support::ReleaseStampTime());
        expected.push_back(MemberName(n));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(out), expected);  // nothing else, no temporary file
}

// Members are data, created as the installer creates them: readable and
// writable as the umask allows, never executable.
TEST_F(ExtractTest, MembersAreCreatedAsTheUmaskAllowsAndNotExecutable) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    for (int umask : {0, 027}) {
        SCOPED_TRACE(umask);
        RunOptions options;
        options.umask = umask;
        std::string out = Path("out" + std::to_string(umask));
        Outcome extracted = RunTool({"extract", release, out}, options);
        ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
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
    std::string bytes = ReadBytes(release);
    bytes.replace(0, 4, "ZVHE");
    WriteBytes(release, bytes);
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
        std::fstream file(release, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(view.offset[5] + 7);
        file.put(char(contents_[5][7] ^ view.key[5] ^ 0x01));
    }
    std::string out = Path("out");
    fs::create_directory(out);
    WriteBytes(out + "/" + MemberName(6), "kept");
    Outcome extracted = RunTool({"extract", "--force", release, out});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_EQ(extracted.output, "");
    ASSERT_EQ(SplitLines(extracted.errors).size(), 1u) << extracted.errors;
    EXPECT_EQ(extracted.errors.rfind("zv-release: " + release + ": member 6 ZV05<FF>.131: CRC-32 ", 0),
              0u) << extracted.errors;
    EXPECT_EQ(ReadBytes(out + "/" + MemberName(6)), "kept");
    EXPECT_EQ(ReadBytes(out + "/" + MemberName(7)), contents_[6]);
    EXPECT_EQ(Entries(out).size(), size_t(kMembers));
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
    EXPECT_NE(self.errors.find("is the same file as the release"), std::string::npos) << self.errors;
    EXPECT_TRUE(ReadAsInstaller(ReadBytes(out + "/ZV.EXE")).valid);
}

}  // namespace
