// The driver's start-up checks: each refusal writes its one line, ends with
// exit code 200 and leaves the disk exactly as it was.
#include <functional>

#include "tests/unit/fixture.h"

namespace unit {
namespace {

struct Refusal {
    const char* name;
    std::function<void(ReleaseImage&)> setUp;  // runs before the image is placed
    bool place;                                // whether the release is placed at all
    const char* line;
};

class DriverRefusalTest : public InstallerTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DriverRefusalTest, WritesOnlyItsLineAndChangesNothing) {
    const Refusal& refusal = GetParam();
    AddOldInstallation();
    AddFile("NODELIST.AUT", std::string("nodes"));
    refusal.setUp(image);
    if (refusal.place) PlaceRelease();
    auto before = Snapshot();

    EXPECT_EQ(Run("y\r\n1\r\n"), 200);

    EXPECT_EQ(M().output, CrLfLines({refusal.line}));
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(Requests(Op::ReadLine).empty());
    EXPECT_EQ(Snapshot(), before);
}

const char NoParameters[] = "No parameters are applicable";
const char UnableToOpen[] = "Unable to open release file";
const char Empty[] = "Release file empty";
const char Invalid[] = "Release file invalid";

INSTANTIATE_TEST_SUITE_P(
    Refusals, DriverRefusalTest,
    ::testing::Values(
        Refusal{"AnyArgument", [](ReleaseImage&) { M().argumentCount = 1; }, true, NoParameters},
        Refusal{"ReleaseMissing", [](ReleaseImage&) {}, false, UnableToOpen},
        Refusal{"NoProgramPath", [](ReleaseImage&) { M().programPath = ""; }, true, UnableToOpen},
        Refusal{"ReleaseReadOnly",
                [](ReleaseImage& image) { AddFile(M().programPath, image.bytes, kAttributeReadOnly); },
                false, UnableToOpen},
        Refusal{"TooManyOpenFiles", [](ReleaseImage&) { Inject(Op::OpenHandle, 1, -4); }, true,
                UnableToOpen},
        Refusal{"ShorterThanHeader", [](ReleaseImage& image) { image.Resize(spec::kHeaderSize - 1); }, true, Empty},
        Refusal{"HeaderReadShort", [](ReleaseImage&) { Inject(Op::ReadHandle, 1, spec::kHeaderSize - 1); }, true,
                Empty},
        Refusal{"HeaderReadFails", [](ReleaseImage&) { Inject(Op::ReadHandle, 1, -1); }, true,
                Empty},
        Refusal{"OneByteAppended",
                [](ReleaseImage& image) { image.Resize(image.bytes.size() + 1); }, true, Invalid},
        Refusal{"OneByteCut", [](ReleaseImage& image) { image.Resize(image.bytes.size() - 1); },
                true, Invalid},
        Refusal{"NotEnoughSpace", [](ReleaseImage&) { M().freeSpace = {0}; }, true,
                // (36,134 + 65,536) div 1,024 - (0 + 9 x 1,024) div 1,024
                "Insufficient disk space, an additional 90k is required."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The sizes are taken and the release listed even when the open failed; the
// open's result is only looked at afterwards.
TEST_F(InstallerTest, StartUpTakesSizesBeforeTestingTheOpen) {
    EXPECT_EQ(Run(""), 200);

    std::vector<Op> order;
    for (const Request& request : M().log)
        if (request.op == Op::OpenHandle || request.op == Op::FindFile || request.op == Op::WriteLine)
            order.push_back(request.op);
    std::vector<Op> expected = {Op::OpenHandle};
    expected.insert(expected.end(), 10, Op::FindFile);
    expected.push_back(Op::WriteLine);
    EXPECT_EQ(order, expected);

    std::vector<std::string> searched = Names(Op::FindFile);
    ASSERT_EQ(searched.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(searched.begin(), searched.begin() + 9), ReplacedFiles);
    EXPECT_EQ(searched[9], M().programPath);
    EXPECT_EQ(Names(Op::OpenHandle), std::vector<std::string>{M().programPath});
    EXPECT_EQ(M().output, CrLfLines({UnableToOpen}));
}

// The header comes in one read from the start of the fresh handle.
TEST_F(InstallerTest, HeaderIsLoadedWithOneReadFromTheStart) {
    PlaceRelease();
    EXPECT_EQ(Run(""), 200);

    std::vector<Request> reads = Requests(Op::ReadHandle);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].amount, spec::kHeaderSize);
    EXPECT_EQ(reads[0].handle, Requests(Op::OpenHandle)[0].result);
    EXPECT_TRUE(Requests(Op::SeekHandle).empty());
    EXPECT_EQ(M().output.rfind(Banner, 0), 0u);
}

// Trailing blanks do not count as an argument, which is the platform's
// business; what the core must do is ask before anything else.
TEST_F(InstallerTest, ArgumentIsRefusedBeforeAnythingIsOpened) {
    PlaceRelease();
    M().argumentCount = 2;
    EXPECT_EQ(Run(""), 200);
    ASSERT_EQ(M().log.size(), 3u);
    EXPECT_EQ(M().log[0].op, Op::ArgumentCount);
    EXPECT_EQ(M().log[1].op, Op::WriteLine);
    EXPECT_EQ(M().log[2].op, Op::ExitProgram);
}

}  // namespace
}  // namespace unit
