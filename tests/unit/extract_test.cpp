// One member's extraction, called directly on a loaded header: the label
// line, the progress line to the byte, the passes, content and stamp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "installer/extract.h"
#include "installer/release.h"
#include "tests/unit/fixture.h"

namespace unit {
namespace {

class ExtractTest : public InstallerTest {
protected:
    // Loads the header as the driver does and opens the release; the log
    // and the output then start empty.
    Handle Load(const Members& chosen) {
        members = chosen;
        image = BuildRelease(members);
        PlaceRelease();
        Handle release = OpenHandle(M().programPath.c_str());
        std::memcpy(ReleaseHeader, image.bytes.data(), spec::kHeaderSize);
        UnscrambleTable();
        M().log.clear();
        M().output.clear();
        return release;
    }
    Handle LoadOne(size_t length) {
        Members chosen = SampleMembers();
        chosen[0] = Pattern(length, 7);
        return Load(chosen);
    }
    // What follows member 1's label line.
    std::string Progress() { return After(M().output, "ZV.EXE\r\n"); }
};

std::string Numeric(int32_t remaining, const char* percent) {
    return std::to_string(remaining) + "  (" + percent + "%)      \r";
}

struct ProgressCase {
    size_t length;
    std::string progress;
};

class ProgressLineTest : public ExtractTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressLineTest, CountsDownPerPassAndBlanksAtTheEnd) {
    const ProgressCase& c = GetParam();
    EXPECT_TRUE(ExtractFile(LoadOne(c.length), 1));
    EXPECT_EQ(Progress(), c.progress);

    // One read and one write per pass, of the full chunk but the last.
    size_t passes = c.length == 0 ? 1 : (c.length + 16383) / 16384;
    std::vector<Request> reads = Requests(Op::ReadHandle);
    std::vector<Request> writes = Requests(Op::WriteHandle);
    ASSERT_EQ(reads.size(), passes);
    ASSERT_EQ(writes.size(), passes);
    for (size_t i = 0; i < passes; ++i) {
        int32_t chunk = i + 1 < passes ? 16384 : static_cast<int32_t>(c.length - 16384 * i);
        EXPECT_EQ(reads[i].amount, chunk);
        EXPECT_EQ(writes[i].amount, chunk);
    }
    std::vector<Request> seeks = Requests(Op::SeekHandle);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].amount, spec::kHeaderSize);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ProgressLineTest,
    ::testing::Values(
        ProgressCase{0, Blanking},
        ProgressCase{1, Blanking},
        ProgressCase{16384, Blanking},
        // 16,384 of 16,385 rounds to 100.0 with a byte still to come.
        ProgressCase{16385, Numeric(1, "100.0") + Blanking},
        ProgressCase{40000, Numeric(23616, "41.0") + Numeric(7232, "81.9") + Blanking},
        // Every step of a 262,144-byte member is an exact half, rounded up.
        ProgressCase{262144, Numeric(245760, "6.3") + Numeric(229376, "12.5") +
                                 Numeric(212992, "18.8") + Numeric(196608, "25.0") +
                                 Numeric(180224, "31.3") + Numeric(163840, "37.5") +
                                 Numeric(147456, "43.8") + Numeric(131072, "50.0") +
                                 Numeric(114688, "56.3") + Numeric(98304, "62.5") +
                                 Numeric(81920, "68.8") + Numeric(65536, "75.0") +
                                 Numeric(49152, "81.3") + Numeric(32768, "87.5") +
                                 Numeric(16384, "93.8") + Blanking}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) {
        return "Bytes" + std::to_string(info.param.length);
    });

// 64 passes; every numeric line agrees with a floating-point reference
// rounded half away from zero.
TEST_F(ExtractTest, MebibyteMemberShowsSixtyThreeNumericLines) {
    const int32_t total = 1048576;
    EXPECT_TRUE(ExtractFile(LoadOne(total), 1));
    std::string expected;
    for (int32_t remaining = total - 16384; remaining > 0; remaining -= 16384) {
        double tenths = std::round((total - remaining) * 1000.0 / total);
        char percent[16];
        std::snprintf(percent, sizeof percent, "%d.%d", static_cast<int>(tenths) / 10,
                      static_cast<int>(tenths) % 10);
        expected += Numeric(remaining, percent);
    }
    expected += Blanking;
    EXPECT_EQ(Progress(), expected);
    EXPECT_EQ(Progress().rfind(Numeric(1032192, "1.6"), 0), 0u);
    EXPECT_NE(Progress().find(Numeric(16384, "98.4") + Blanking), std::string::npos);
    EXPECT_EQ(Requests(Op::ReadHandle).size(), 64u);
}

TEST_F(ExtractTest, MemberIsUnscrambledCreatedAndStamped) {
    Members chosen = SampleMembers();
    chosen[3] = Pattern(40000, 9);
    Handle release = Load(chosen);
    AddFile("zv03\xFF.131", std::string(50000, 'o'));  // an older, longer copy

    EXPECT_TRUE(ExtractFile(release, 4));

    File* file = Find("ZV03\xFF.131");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->data, chosen[3]);
    EXPECT_EQ(file->date, kStampDate);
    EXPECT_EQ(file->time, kStampTime);
    EXPECT_EQ(Names(Op::CreateHandle), std::vector<std::string>{"ZV03\xFF.131"});
    EXPECT_EQ(Names(Op::StampFile), std::vector<std::string>{"ZV03\xFF.131"});
    EXPECT_EQ(Listing().size(), 2u);  // the release and the member, no second copy
    // The handle is closed before the file is stamped by name.
    std::vector<Op> order;
    for (const Request& request : M().log)
        if (request.op == Op::CloseHandle || request.op == Op::StampFile) order.push_back(request.op);
    EXPECT_EQ(order, (std::vector<Op>{Op::CloseHandle, Op::StampFile}));
    EXPECT_EQ(M().handles.size(), 1u);
}

TEST_F(ExtractTest, EmptyMemberIsCreatedEmptyAndStamped) {
    Members chosen = SampleMembers();
    chosen[11] = Bytes();
    Handle release = Load(chosen);
    AddFile("ZVHELP.TXT", std::string("old help"));

    EXPECT_TRUE(ExtractFile(release, 12));

    EXPECT_EQ(Content("ZVHELP.TXT"), "");
    EXPECT_EQ(Find("ZVHELP.TXT")->date, kStampDate);
    EXPECT_EQ(After(M().output, "ZVHELP.TXT\r\n"), Blanking);
}

struct LabelCase {
    uint16_t a, b;
    const char* label;
};

class LabelTest : public ExtractTest, public ::testing::WithParamInterface<LabelCase> {};

// The label is ExtractionVerbs[(a + b) mod 16], drawn after a fresh seed.
TEST_P(LabelTest, IsTheSumOfTwoDrawsModuloSixteen) {
    Handle release = Load(SampleMembers());
    M().randoms = {GetParam().a, GetParam().b};
    ExtractFile(release, 3);

    EXPECT_EQ(M().output.substr(0, M().output.find('\n') + 1),
              std::string(GetParam().label) + "ZV01\xFF.131\r\n");
    ASSERT_GE(M().log.size(), 3u);
    EXPECT_EQ(M().log[0].op, Op::SeedRandom);
    EXPECT_EQ(M().log[1].op, Op::RandomBelow);
    EXPECT_EQ(M().log[1].amount, 16);
    EXPECT_EQ(M().log[2].op, Op::RandomBelow);
    EXPECT_EQ(M().log[2].amount, 16);
}

INSTANTIATE_TEST_SUITE_P(Draws, LabelTest,
                         ::testing::Values(LabelCase{0, 0, ".......Extracting: "},
                                           LabelCase{3, 5, "... Re-polarizing: "},
                                           LabelCase{7, 8, "...Learning about: "},
                                           LabelCase{15, 1, ".......Extracting: "},
                                           LabelCase{15, 15, ".........Un-doing: "},
                                           LabelCase{9, 4, "...Now giving you: "},
                                           LabelCase{12, 14, "..Re-establishing: "}),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                             return "Draws" + std::to_string(info.param.a) + "And" + std::to_string(info.param.b);
                         });

// Whatever label comes up, the name starts in column 20 after ": ".
TEST_F(ExtractTest, EveryLabelPutsTheNameInColumnTwenty) {
    Handle release = Load(SampleMembers());
    std::vector<std::string> labels;
    for (uint16_t k = 0; k < 16; ++k) {
        M().output.clear();
        M().randoms = {k, 0};
        M().randomsUsed = 0;
        ExtractFile(release, 2);
        std::string line = M().output.substr(0, M().output.find("\r\n"));
        ASSERT_EQ(line.size(), 19u + 10u) << line;
        EXPECT_EQ(line.substr(17), ": ZVUTIL.EXE");
        labels.push_back(line.substr(0, 19));
    }
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(std::unique(labels.begin(), labels.end()), labels.end());
}

// A short read still makes the planned passes, counts down as if the
// chunks had come whole, writes what came and says the member is short.
TEST_F(ExtractTest, ShortReadKeepsThePassesAndReportsTheMember) {
    Handle release = LoadOne(40000);
    Inject(Op::ReadHandle, 2, 100);

    EXPECT_FALSE(ExtractFile(release, 1));

    EXPECT_EQ(Progress(), Numeric(23616, "41.0") + Numeric(7232, "81.9") + Blanking +
                              "*** Unable to write ZV.EXE\r\n");
    // The release's position moved only by what came, so the last pass
    // reads on from there.
    Bytes expected(members[0].begin(), members[0].begin() + 16384 + 100 + 7232);
    EXPECT_EQ(Find("ZV.EXE")->data, expected);
    std::vector<Request> writes = Requests(Op::WriteHandle);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].amount, 100);
}

}  // namespace
}  // namespace unit
