// The free-space rule at start-up: the release plus 64 KiB against the free
// space plus the old files it replaces, and the figure of the refusal. Each
// row states both sums, so that a row refused or let through by another
// sum than the one it names fails.
#include <climits>

#include "installer/space.h"
#include "tests/unit/fixture.h"

namespace unit {
namespace {

const int kPasses = INT_MIN;
const int32_t kSmallRelease = 34464;
// A release a thousand bytes short of the largest the format describes:
// with the margin, its need is past 2 GiB.
const int32_t kReleaseNearTheLimit = INT32_MAX - 1000;

struct OldFile {
    std::string name;
    int64_t size;
    uint8_t attributes;
};

struct SpaceCase {
    const char* name;
    std::vector<int32_t> freeSpace;  // one reading per call, the last repeats
    std::vector<OldFile> oldFiles;
    int figure;                      // the kilobytes the refusal asks for, or Passes
    int64_t available;               // the free space and the old files that count
    int32_t releaseSize = kSmallRelease;
};

const int64_t kMargin = 65536;

class FreeSpaceTest : public InstallerTest, public ::testing::WithParamInterface<SpaceCase> {
protected:
    // A release of 34,464 bytes needs 100,000 bytes of room. A larger one
    // is listed with the size its table gives; its members stay small.
    void SetUp() override {
        InstallerTest::SetUp();
        const SpaceCase& space = GetParam();
        members = MembersOfTotal(kSmallRelease - spec::kHeaderSize);
        image = BuildRelease(members);
        ASSERT_EQ(image.bytes.size(), static_cast<size_t>(kSmallRelease));
        if (space.releaseSize != kSmallRelease) image.SetTotalLength(space.releaseSize);
        PlaceRelease();
        if (space.releaseSize != kSmallRelease) Find(M().programPath)->listedSize = space.releaseSize;
        M().freeSpace = space.freeSpace;
        for (const OldFile& old : space.oldFiles)
            AddFile(old.name, Bytes(), old.attributes).listedSize = old.size;
    }
};

TEST_P(FreeSpaceTest, SumsBothSidesAsTheRowStates) {
    const SpaceCase& space = GetParam();
    const SpaceSums sums = SumSpace(MeasureSpaceNeed(M().programPath.c_str()));
    EXPECT_EQ(sums.required, space.releaseSize + kMargin);
    EXPECT_EQ(sums.available, space.available);
}

TEST_P(FreeSpaceTest, RequiresReleasePlusMarginAgainstFreePlusReplaced) {
    const SpaceCase& space = GetParam();
    auto before = Snapshot();

    int code = Run("");

    EXPECT_EQ(code, 200);
    if (space.figure == kPasses) {
        EXPECT_EQ(M().output.rfind(Banner, 0), 0u) << M().output;
        EXPECT_EQ(Requests(Op::FreeSpace).size(), 1u);
    } else {
        EXPECT_EQ(M().output, CrLfLines({"Insufficient disk space, an additional " +
                                     std::to_string(space.figure) + "k is required."}));
        EXPECT_EQ(Requests(Op::FreeSpace).size(), 2u);
        EXPECT_EQ(Snapshot(), before);
    }
}

const std::string FF = "\xFF";

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceTest,
    ::testing::Values(
        SpaceCase{"EqualityPasses", {100000}, {}, kPasses, 100000},
        SpaceCase{"OneByteMorePasses", {100001}, {}, kPasses, 100001},
        SpaceCase{"OneByteLessIsRefused", {99999}, {}, 0, 99999},
        // The figure is the difference of the two sums in whole kilobytes:
        // the free space's own kilobyte edge moves it.
        SpaceCase{"FreeSpaceAtAKilobyteEdge", {98304}, {}, 1, 98304},
        SpaceCase{"FreeSpaceOneByteBelowAKilobyteEdge", {98303}, {}, 2, 98303},
        SpaceCase{"SameKilobyteShowsZero", {99500}, {}, 0, 99500},
        SpaceCase{"NoFreeSpace", {0}, {}, 97, 0},
        // -1 div 1,024 truncates to 0, not -1.
        SpaceCase{"InvalidDrive", {-1}, {}, 97, -1},
        SpaceCase{"SecondReadingGivesTheFigure", {0, 50000}, {}, 49, 0},
        SpaceCase{"SecondReadingLargerGivesNegativeFigure", {99999, 10000000}, {}, -9668, 99999},
        // Sums that would wrap at 32 bits and refuse a roomy drive.
        SpaceCase{"FullFat16DrivePasses", {2147123200}, {{"ZVMAILER.EXE", 1000000, kAttributeArchive}}, kPasses, 2148123200},
        SpaceCase{"LargestReadingsPass", {INT32_MAX}, {{"ZVMAILER.EXE", INT32_MAX, kAttributeArchive}}, kPasses, 4294967294},
        SpaceCase{"LargeOldFilesPass",
                  {0},
                  {{"ZVMAILER.EXE", 2000000000, kAttributeArchive}, {"ZVEDIT.EXE", 2000000000, kAttributeArchive}},
                  kPasses, 4000000000},
        SpaceCase{"OldFileCountsOnNewInstallation", {99000}, {{"ZVMAILER.EXE", 1000, kAttributeArchive}}, kPasses, 100000},
        SpaceCase{"OldFileOneByteShort", {99000}, {{"ZVMAILER.EXE", 999, kAttributeArchive}}, 0, 99999},
        SpaceCase{"MainProgramCounts", {99000}, {{"ZV.EXE", 1000, kAttributeArchive}}, kPasses, 100000},
        SpaceCase{"ReadOnlyOldFileCounts", {99000}, {{"ZVEDIT.EXE", 1000, kAttributeReadOnly}}, kPasses, 100000},
        SpaceCase{"LowerCaseNameCounts", {99000}, {{"zvedit.ovr", 1000, kAttributeArchive}}, kPasses, 100000},
        SpaceCase{"OverlayWithFFCounts", {99000}, {{"ZV05" + FF + ".131", 1000, kAttributeArchive}}, kPasses, 100000},
        SpaceCase{"SeveralAddUp",
                  {99000},
                  {{"ZVMAILER.OVR", 600, kAttributeArchive}, {"ZV01" + FF + ".131", 400, kAttributeArchive}},
                  kPasses, 100000},
        // 99,000 div 1,024 is 96, one short of 97.
        SpaceCase{"HiddenOldFileDoesNotCount", {99000}, {{"ZVMAILER.EXE", 1000, kAttributeHidden}}, 1, 99000},
        SpaceCase{"SystemOldFileDoesNotCount", {99000}, {{"ZVMAILER.EXE", 1000, kAttributeSystem}}, 1, 99000},
        SpaceCase{"DirectoryDoesNotCount", {99000}, {{"ZVEDIT.EXE", 1000, kAttributeDirectory}}, 1, 99000},
        SpaceCase{"OverlayWithBlankDoesNotCount", {99000}, {{"ZV05 .131", 1000, kAttributeArchive}}, 1, 99000},
        SpaceCase{"UtilityDoesNotCount", {99000}, {{"ZVUTIL.EXE", 1000, kAttributeArchive}}, 1, 99000},
        SpaceCase{"Overlay00DoesNotCount", {99000}, {{"ZV00" + FF + ".131", 1000, kAttributeArchive}}, 1, 99000},
        SpaceCase{"Overlay02DoesNotCount", {99000}, {{"ZV02" + FF + ".131", 1000, kAttributeArchive}}, 1, 99000},
        // The release's size and the margin add up past 2 GiB, which 32
        // bits would wrap to a need below zero.
        SpaceCase{"ReleaseNearTheLimitRefusedOnTheLargestReading",
                  {INT32_MAX},
                  {},
                  64,
                  INT32_MAX,
                  kReleaseNearTheLimit},
        SpaceCase{"ReleaseNearTheLimitFitsWithTheOldFilesRoom",
                  {INT32_MAX},
                  {{"ZVMAILER.EXE", 64536, kAttributeArchive}},
                  kPasses,
                  int64_t{INT32_MAX} + 64536,
                  kReleaseNearTheLimit}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
