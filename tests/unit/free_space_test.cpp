// The free-space rule at start-up: the release plus 64 KiB against the free
// space plus the old files it replaces, and the figure of the refusal.
#include <climits>

#include "tests/unit/fixture.h"

namespace unit {
namespace {

const int kPasses = INT_MIN;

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
};

class FreeSpaceTest : public InstallerTest, public ::testing::WithParamInterface<SpaceCase> {};

// A release of 34,464 bytes needs 100,000 bytes of room.
TEST_P(FreeSpaceTest, RequiresReleasePlusMarginAgainstFreePlusReplaced) {
    const SpaceCase& space = GetParam();
    members = MembersOfTotal(34464 - spec::kHeaderSize);
    image = BuildRelease(members);
    ASSERT_EQ(image.bytes.size(), 34464u);
    PlaceRelease();
    M().freeSpace = space.freeSpace;
    for (const OldFile& old : space.oldFiles) AddFile(old.name, Bytes(), old.attributes).listedSize = old.size;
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
        SpaceCase{"EqualityPasses", {100000}, {}, kPasses},
        SpaceCase{"OneByteMorePasses", {100001}, {}, kPasses},
        SpaceCase{"OneByteLessIsRefused", {99999}, {}, 0},
        // The figure is the difference of the two sums in whole kilobytes:
        // the free space's own kilobyte edge moves it.
        SpaceCase{"FreeSpaceAtAKilobyteEdge", {98304}, {}, 1},
        SpaceCase{"FreeSpaceOneByteBelowAKilobyteEdge", {98303}, {}, 2},
        SpaceCase{"SameKilobyteShowsZero", {99500}, {}, 0},
        SpaceCase{"NoFreeSpace", {0}, {}, 97},
        // -1 div 1,024 truncates to 0, not -1.
        SpaceCase{"InvalidDrive", {-1}, {}, 97},
        SpaceCase{"SecondReadingGivesTheFigure", {0, 50000}, {}, 49},
        SpaceCase{"SecondReadingLargerGivesNegativeFigure", {99999, 10000000}, {}, -9668},
        // Sums that would wrap at 32 bits and refuse a roomy drive.
        SpaceCase{"FullFat16DrivePasses", {2147123200}, {{"ZVMAILER.EXE", 1000000, kAttributeArchive}}, kPasses},
        SpaceCase{"LargestReadingsPass", {INT32_MAX}, {{"ZVMAILER.EXE", INT32_MAX, kAttributeArchive}}, kPasses},
        SpaceCase{"LargeOldFilesPass",
                  {0},
                  {{"ZVMAILER.EXE", 2000000000, kAttributeArchive}, {"ZVEDIT.EXE", 2000000000, kAttributeArchive}},
                  kPasses},
        SpaceCase{"OldFileCountsOnNewInstallation", {99000}, {{"ZVMAILER.EXE", 1000, kAttributeArchive}}, kPasses},
        SpaceCase{"OldFileOneByteShort", {99000}, {{"ZVMAILER.EXE", 999, kAttributeArchive}}, 0},
        SpaceCase{"MainProgramCounts", {99000}, {{"ZV.EXE", 1000, kAttributeArchive}}, kPasses},
        SpaceCase{"ReadOnlyOldFileCounts", {99000}, {{"ZVEDIT.EXE", 1000, kAttributeReadOnly}}, kPasses},
        SpaceCase{"LowerCaseNameCounts", {99000}, {{"zvedit.ovr", 1000, kAttributeArchive}}, kPasses},
        SpaceCase{"OverlayWithFFCounts", {99000}, {{"ZV05" + FF + ".131", 1000, kAttributeArchive}}, kPasses},
        SpaceCase{"SeveralAddUp",
                  {99000},
                  {{"ZVMAILER.OVR", 600, kAttributeArchive}, {"ZV01" + FF + ".131", 400, kAttributeArchive}},
                  kPasses},
        // 99,000 div 1,024 is 96, one short of 97.
        SpaceCase{"HiddenOldFileDoesNotCount", {99000}, {{"ZVMAILER.EXE", 1000, kAttributeHidden}}, 1},
        SpaceCase{"SystemOldFileDoesNotCount", {99000}, {{"ZVMAILER.EXE", 1000, kAttributeSystem}}, 1},
        SpaceCase{"DirectoryDoesNotCount", {99000}, {{"ZVEDIT.EXE", 1000, kAttributeDirectory}}, 1},
        SpaceCase{"OverlayWithBlankDoesNotCount", {99000}, {{"ZV05 .131", 1000, kAttributeArchive}}, 1},
        SpaceCase{"UtilityDoesNotCount", {99000}, {{"ZVUTIL.EXE", 1000, kAttributeArchive}}, 1},
        SpaceCase{"Overlay00DoesNotCount", {99000}, {{"ZV00" + FF + ".131", 1000, kAttributeArchive}}, 1},
        SpaceCase{"Overlay02DoesNotCount", {99000}, {{"ZV02" + FF + ".131", 1000, kAttributeArchive}}, 1}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
