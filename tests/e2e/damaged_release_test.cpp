// Releases packed by zv-release and damaged afterwards, as a download can
// be: the host installer refuses each with its one line before the banner,
// keeps the release and leaves an old installation exactly as it was; an
// undamaged release and one without a record install.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/host.h"

using namespace host;
using namespace spec;

namespace {

// Several passes, one exact pass, one pass and a byte, and empty members.
const std::vector<long> Sizes = {40000, 20000, 100, 0, 16384, 16385, 5000, 300, 1000, 777, 0, 50000};

class DamagedRelease : public ::testing::Test {
protected:
    void SetUp() override {
        MakeMembers(source, Sizes);
        ASSERT_EQ(Pack(source.path(), work.file("release")), 0);
        good = ReadFile(work.file("release"));
    }
    // Member n's first byte in the file.
    size_t Start(int n) const { return TableField(good, spec::OffsetField(n)); }

    // An old installation, the damaged release beside it, started with an
    // upgrade's answers: only the one line, and nothing moved.
    void ExpectRefused(const std::string& bytes) {
        ScratchDir dir;
        dir.write("ZV.EXE", "old program");
        dir.write("ZVUTIL.EXE", "old utility");
        dir.write("ZV01\xFF.131", "old overlay");
        dir.write("ZELVANE.PRM", "Zelvane 1.31\r\n");
        dir.write("ZV-1057B.EXE", bytes);
        chmod(dir.file("ZV-1057B.EXE").c_str(), 0755);
        std::string before = Snapshot(dir);
        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, "3\ny\n");
        EXPECT_EQ(outcome.exitCode, 200);
        EXPECT_EQ(outcome.output, "Release file invalid\r\n");
        EXPECT_EQ(Snapshot(dir), before);
    }

    Outcome InstallNew(const std::string& bytes, ScratchDir& dir) {
        dir.write("ZV-1057B.EXE", bytes);
        chmod(dir.file("ZV-1057B.EXE").c_str(), 0755);
        return RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, "y\n");
    }

    ScratchDir source, work;
    std::string good;
};

TEST_F(DamagedRelease, OneFlippedBitInAnyNonEmptyMemberIsRefused) {
    for (int n = 1; n <= 12; ++n) {
        if (Sizes[n - 1] == 0) continue;
        SCOPED_TRACE(MemberNames[n - 1]);
        std::string bytes = good;
        bytes[Start(n) + size_t(Sizes[n - 1] - 1)] ^= 0x04;  // its last byte
        ExpectRefused(bytes);
    }
}

TEST_F(DamagedRelease, OneFlippedBitInTheTableOrTheRecordIsRefused) {
    const struct {
        const char* what;
        int tableOffset;
    } cases[] = {
        {"TotalLength's top byte", 3},         {"the magic", 5},
        {"the version", 8},                    {"member 12's CRC", 12 + 4 * 11},
        {"the program size", 60},              {"the table CRC", 64},
        {"a free byte", 130},                  {"member 3's length", spec::LengthField(3)},
        {"member 7's offset", spec::OffsetField(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        bytes[size_t(spec::kTableOffset + c.tableOffset)] ^= 0x01;
        ExpectRefused(bytes);
    }
}

// Cut inside its last member, with the table made to match the shorter
// file, so that the length test passes and only the CRC tells.
TEST_F(DamagedRelease, ACutInsideTheLastMemberIsRefusedEvenWithTheTableToMatch) {
    std::string bytes = good.substr(0, good.size() - 10);
    SetTableField(bytes, spec::kTotalLengthField, uint32_t(bytes.size()));
    SetTableField(bytes, spec::LengthField(12), uint32_t(Sizes[11] - 10));
    ExpectRefused(bytes);
}

// With the magic gone, the installer cannot tell the table from another
// producer's, whose members nothing vouches for: it installs them as the
// table says, with the very transcript of a sound release.
TEST_F(DamagedRelease, WithoutARecordTheReleaseInstallsAsBefore) {
    const std::string unrecorded = WithoutRecord(good);
    ScratchDir sound, plain;
    Outcome withRecord = InstallNew(good, sound), without = InstallNew(unrecorded, plain);
    EXPECT_EQ(withRecord.exitCode, 0);
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_EQ(MaskLabels(without.output), MaskLabels(withRecord.output));
    for (size_t n = 0; n < MemberNames.size(); ++n) {
        EXPECT_EQ(plain.read(MemberNames[n]), source.read(MemberNames[n])) << n + 1;
        EXPECT_EQ(sound.read(MemberNames[n]), source.read(MemberNames[n])) << n + 1;
    }
    EXPECT_FALSE(plain.exists("ZV-1057B.EXE"));
}

}  // namespace
