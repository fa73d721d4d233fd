// Validation of the release's table: the one length test against the
// directory, and the bounds every member must keep before any question.
#include <climits>
#include <functional>

#include "tests/unit/fixture.h"

namespace unit {
namespace {

struct TableCase {
    const char* name;
    std::function<void(ReleaseImage&)> damage;
    bool valid;
};

class ValidationTest : public InstallerTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(ValidationTest, RefusesOnlyTablesThatPointOutsideTheFile) {
    GetParam().damage(image);
    PlaceRelease();
    auto before = Snapshot();

    EXPECT_EQ(Run(""), 200);

    if (GetParam().valid) {
        EXPECT_EQ(M().output.rfind(Banner, 0), 0u) << M().output;
    } else {
        EXPECT_EQ(M().output, CrLfLines({"Release file invalid"}));
        EXPECT_TRUE(Requests(Op::FreeSpace).empty());
        EXPECT_EQ(Snapshot(), before);
    }
}

// The sample members are 101 x n bytes long, stored in order from the end
// of the header on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationTest,
    ::testing::Values(
        TableCase{"Unchanged", [](ReleaseImage&) {}, true},
        TableCase{"TotalLengthOneMore",
                  [](ReleaseImage& r) { r.SetTotalLength(r.TotalLength() + 1); }, false},
        TableCase{"TotalLengthNegative", [](ReleaseImage& r) { r.SetTotalLength(-1); }, false},
        TableCase{"NegativeLength", [](ReleaseImage& r) { r.SetMemberLength(5, -1); }, false},
        TableCase{"NegativeOffset", [](ReleaseImage& r) { r.SetMemberOffset(5, -1); }, false},
        TableCase{"OffsetAtFileStart", [](ReleaseImage& r) { r.SetMemberOffset(1, 0); }, false},
        TableCase{"OffsetInTable", [](ReleaseImage& r) { r.SetMemberOffset(1, spec::kHeaderSize - 1); }, false},
        TableCase{"LastMemberOneBytePastTheEnd",
                  [](ReleaseImage& r) { r.SetMemberLength(12, r.MemberLength(12) + 1); }, false},
        TableCase{"OffsetPastTheEnd",
                  [](ReleaseImage& r) {
                      r.SetMemberOffset(3, r.TotalLength() + 1);
                      r.SetMemberLength(3, 0);
                  },
                  false},
        // Offset plus length would wrap at 32 bits and look small.
        TableCase{"EndWouldWrap",
                  [](ReleaseImage& r) {
                      r.SetMemberOffset(2, INT32_MAX - 10);
                      r.SetMemberLength(2, 100);
                  },
                  false},
        TableCase{"LengthLargest", [](ReleaseImage& r) { r.SetMemberLength(2, INT32_MAX); }, false},
        TableCase{"EmptyMemberAtTheVeryEnd",
                  [](ReleaseImage& r) {
                      r.SetMemberOffset(3, r.TotalLength());
                      r.SetMemberLength(3, 0);
                  },
                  true},
        TableCase{"FirstMemberRightAfterTheTable",
                  [](ReleaseImage& r) { r.SetMemberOffset(4, spec::kHeaderSize); }, true},
        TableCase{"OverlapAllowed",
                  [](ReleaseImage& r) {
                      r.SetMemberOffset(2, r.MemberOffset(1));
                      r.SetMemberLength(2, r.MemberLength(1));
                  },
                  true},
        TableCase{"ReverseOrderAllowed",
                  [](ReleaseImage& r) {
                      int32_t offset = r.MemberOffset(1), length = r.MemberLength(1);
                      r.SetMemberOffset(1, r.MemberOffset(12));
                      r.SetMemberLength(1, r.MemberLength(12));
                      r.SetMemberOffset(12, offset);
                      r.SetMemberLength(12, length);
                  },
                  true},
        TableCase{"UnreadTableBytesChanged",
                  [](ReleaseImage& r) {
                      for (int k = spec::kRecordMagicField; k < spec::LengthField(1); ++k) r.bytes[spec::kTableOffset + k] ^= 0xA5;
                  },
                  true}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// When the directory does not list the release (a hidden file opens but is
// not found), its size counts as -1, even if an earlier search left the
// right number behind and the table claims -1 itself.
TEST_F(InstallerTest, UnlistedReleaseIsInvalid) {
    AddFile(M().programPath, image.bytes, kAttributeHidden);
    AddFile("ZVMAILER.EXE", Bytes()).listedSize = static_cast<int64_t>(image.bytes.size());
    EXPECT_EQ(Run(""), 200);
    EXPECT_EQ(M().output, CrLfLines({"Release file invalid"}));

    Reset();
    image.SetTotalLength(-1);
    AddFile(M().programPath, image.bytes, kAttributeHidden);
    EXPECT_EQ(Run(""), 200);
    EXPECT_EQ(M().output, CrLfLines({"Release file invalid"}));
}

// Without the producer's record, the 156 bytes it would use change nothing
// that is installed.
TEST_F(InstallerTest, UnreadTableBytesLeaveMembersAlone) {
    for (int k = spec::kRecordMagicField; k < spec::LengthField(1); ++k) image.bytes[spec::kTableOffset + k] ^= 0x5A;
    PlaceRelease();
    EXPECT_EQ(Run("y\r\n"), 0);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(Find(MemberNames[n - 1])->data, members[n - 1]) << MemberNames[n - 1];
}

}  // namespace
}  // namespace unit
