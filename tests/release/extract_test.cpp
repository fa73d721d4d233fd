// extract: the members come out as the installer would write them, a
// damaged one is named and not written, and files already there stay
// unless --force is given.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/release/fixture.h"
#include "tests/support/content.h"

namespace fs = std::filesystem;

namespace {

using ExtractTest = ReleaseTest;

TEST_F(ExtractTest, RoundTripGivesTheMembersWithTheReleaseStamp) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    std::string out = Path("new/dir");
    // Only the parent is made here, so extract has to create the last component, dir, by itself.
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

TEST_F(ExtractTest, MemberFilesAlreadyThereAreKeptUnlessForced) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    std::string out = Path("out");
    fs::create_directory(out);
    WriteBytes(out + "/ZVHELP.TXT", "mine");
    WriteBytes(out + "/" + MemberName(4), "mine too");

    Outcome refused = RunTool({"extract", release, out});
    EXPECT_EQ(refused.exitCode, 1);
    // The names come in member order, 4 before 12, with the byte 0xFF written as <FF>.
    EXPECT_NE(refused.errors.find(out + " already holds ZV03<FF>.131, ZVHELP.TXT; give --force"),
              std::string::npos) << refused.errors;
    // Still only the two files from before: the refusal comes before the ten absent members are
    // written.
    EXPECT_EQ(Entries(out), (std::vector<std::string>{MemberName(4), "ZVHELP.TXT"}));

    Outcome forced = RunTool({"extract", "--force", release, out});
    EXPECT_EQ(forced.exitCode, 0) << forced.errors;
    EXPECT_EQ(ReadBytes(out + "/ZVHELP.TXT"), contents_[11]);
    EXPECT_EQ(ReadBytes(out + "/" + MemberName(4)), contents_[3]);

    // Into the directory that holds the release under a member's name.
    fs::rename(release, out + "/ZV.EXE");
    // Even --force must not apply here, since writing member 1 would replace the file the members
    // are being read from.
    Outcome self = RunTool({"extract", "--force", out + "/ZV.EXE", out});
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_NE(self.errors.find("is the same file as the release"), std::string::npos) << self.errors;
    // An error message alone would not show that the release survived, so it is parsed again.
    EXPECT_TRUE(ReadAsInstaller(ReadBytes(out + "/ZV.EXE")).valid);
}

}  // namespace
