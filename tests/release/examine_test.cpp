// The one pass of list, verify and extract over a release, at its edges:
// the first differing byte against DIR wherever it lies in the windows and
// pieces, files in DIR that cannot be read, the record's CRC-32 of the right
// member, large members packed, checked and extracted in two halves, which fault makes a file no
// release, a release cut while it is extracted, the member loop's ends, and when the
// progress bar is shown. Each refusal asserts its fault codes as well as its lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"
#include "tools/release/examine.h"
#include "tools/release/files.h"
#include "tools/release/layout.h"
#include "tools/release/progress.h"

namespace fs = std::filesystem;

namespace {

const int64_t kPiece = int64_t(kChunk);
const int64_t kMapped = int64_t(kWindow);
const int64_t kSplit = int64_t(4) << 20;  // members from here on are checked in two halves

std::string Hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

uint32_t CrcOf(const std::string& bytes) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

Header HeaderOf(const std::string& release) {
    Header header;
    std::string bytes = ReadBytes(release).substr(0, size_t(spec::kHeaderSize));
    std::memcpy(header.data(), bytes.data(), bytes.size());
    return header;
}

void PutHeader(const std::string& release, const Header& header) {
    std::fstream file(release, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(header.data()), spec::kHeaderSize);
}

class ExamineTest : public ReleaseTest {
protected:
    // Packs the fixture's members, with member n's bytes replaced, into r.exe.
    std::string PackWith(int n, const std::string& bytes) {
        contents_[size_t(n - 1)] = bytes;
        MakeMembers(members_);
        std::string release = Path("r.exe");
        Outcome packed = Pack(release);
        EXPECT_EQ(packed.exitCode, 0) << packed.errors;
        return release;
    }
    int64_t Start(const std::string& release, int n) {
        return ReadTable(HeaderOf(release)).offset[size_t(n - 1)];
    }
    // The fault line of member n whose byte `at` was flipped in the release.
    std::string CrcLine(const std::string& release, int n, int64_t at) {
        std::string damaged = contents_[size_t(n - 1)];
        damaged[size_t(at)] = char(damaged[size_t(at)] ^ 0x01);
        return "zv-release: " + release + ": " + MemberLabel(n) + ": CRC-32 " + Hex(CrcOf(damaged)) +
               ", the record says " + Hex(CrcOf(contents_[size_t(n - 1)]));
    }
};

// Member 1 spans two mapped windows, the second ending in a short piece.
const int64_t kCompared = kMapped + kPiece + 1000;

struct DifferenceCase {
    const char* name;
    std::vector<int64_t> flipped;  // bytes changed in the file in DIR
    int64_t reported;              // the offset verify names
};

const DifferenceCase Differences[] = {
    {"FirstByte", {0}, 0},
    {"InsideTheFirstPiece", {5}, 5},
    {"LastByteOfTheFirstPiece", {kPiece - 1}, kPiece - 1},
    {"FirstByteOfTheSecondPiece", {kPiece}, kPiece},
    {"LastByteOfTheFirstWindow", {kMapped - 1}, kMapped - 1},
    {"FirstByteOfTheSecondWindow", {kMapped}, kMapped},
    {"InTheShortLastPiece", {kMapped + kPiece + 7}, kMapped + kPiece + 7},
    {"LastByte", {kCompared - 1}, kCompared - 1},
    {"FirstByteAndALaterPiece", {0, kPiece + 3}, 0},
    {"TwoPiecesTheEarlierNamed", {kPiece, kMapped + 1}, kPiece},
    {"TwoInOnePieceTheEarlierNamed", {kMapped + 9, kMapped + 8}, kMapped + 8},
};

class DifferenceTest : public ExamineTest, public ::testing::WithParamInterface<DifferenceCase> {};

TEST_P(DifferenceTest, VerifyWithDirNamesTheFirstDifferingByte) {
    std::string release = PackWith(1, Pattern(size_t(kCompared), 41));
    std::string file = members_ + "/ZV.EXE";
    for (int64_t at : GetParam().flipped) FlipByte(file, at);
    EXPECT_EQ(FaultCodes(release, members_), std::vector<FaultCode>{FaultCode::DiffersFromDir});
    Outcome verified = RunTool({"verify", release, members_});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.errors, "zv-release: " + release + ": member 1 ZV.EXE: differs from " + file +
                                   " at offset " + std::to_string(GetParam().reported) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Offsets, DifferenceTest, ::testing::ValuesIn(Differences),
                         [](const ::testing::TestParamInfo<DifferenceCase>& info) {
                             return std::string(info.param.name);
                         });

// The plain bytes of a member in two windows with a short last piece are
// compared and extracted whole; a file in DIR of another length is named
// with both lengths, whether or not its bytes agree as far as they go. One
// that ends inside a piece is compared only as far as it goes (a sanitized
// run sees a comparison past its end).
TEST_F(ExamineTest, MemberOfTwoWindowsMatchesDirAndExtractsWhole) {
    std::string release = PackWith(1, Pattern(size_t(kCompared), 41));
    Outcome sound = RunTool({"verify", release, members_});
    EXPECT_EQ(sound.exitCode, 0) << sound.errors;
    EXPECT_EQ(sound.errors, "");
    Outcome extracted = RunTool({"extract", release, Path("out")});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
    EXPECT_EQ(ReadBytes(Path("out/ZV.EXE")), contents_[0]);

    std::string file = members_ + "/ZV.EXE";
    for (int64_t size : {kCompared - 1, kCompared + 1, kPiece, kPiece / 2 + 1, int64_t(0)}) {
        SCOPED_TRACE(size);
        std::string bytes = contents_[0];
        bytes.resize(size_t(size), 'x');
        WriteBytes(file, bytes);
        EXPECT_EQ(FaultCodes(release, members_), std::vector<FaultCode>{FaultCode::LengthDiffersFromDir});
        Outcome verified = RunTool({"verify", release, members_});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_EQ(verified.errors, "zv-release: " + release + ": member 1 ZV.EXE: " +
                                       std::to_string(kCompared) + " bytes, but " + file + " has " +
                                       std::to_string(size) + "\n");
    }
}

// A member's file in DIR that is there but cannot be read is a fault of
// that member: verify must not take the release as matching DIR. Members 1
// and 12, the loop's two ends; a directory and a dangling link defeat root too.
TEST_F(ExamineTest, FileInDirThatCannotBeReadIsReported) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    struct Case {
        int member;
        void (*spoil)(const std::string& path);
        const char* says;
    };
    const Case cases[] = {
        {1, [](const std::string& path) { fs::remove(path); fs::create_directory(path); }, "cannot read "},
        {12, [](const std::string& path) { fs::remove(path); fs::create_directory(path); }, "cannot read "},
        {12, [](const std::string& path) { fs::remove(path); fs::create_symlink("gone", path); }, "cannot open "},
        {1, [](const std::string& path) { fs::remove(path); ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "cannot read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        SCOPED_TRACE(c.says);
        std::string path = members_ + "/" + MemberName(c.member);
        c.spoil(path);
        ExamineOptions options;
        options.dir = members_;
        Verdict verdict = Examine(OpenRelease(release), options);
        ASSERT_EQ(verdict.faults.size(), 1u);
        EXPECT_EQ(verdict.faults[0].code, FaultCode::UnreadableInDir) << verdict.faults[0].text;
        Outcome verified = RunTool({"verify", release, members_});
        EXPECT_EQ(verified.exitCode, 1);
        std::string line = "zv-release: " + release + ": " + MemberLabel(c.member) + ": " + c.says + path;
        EXPECT_EQ(verified.errors.rfind(line, 0), 0u) << verified.errors;
        EXPECT_EQ(SplitLines(verified.errors).size(), 1u) << verified.errors;
        fs::remove(path);
        WriteBytes(path, contents_[size_t(c.member - 1)]);
    }
    EXPECT_EQ(RunTool({"verify", release, members_}).exitCode, 0);
}

// The fault line gives the CRC-32 of the damaged bytes and the record's
// own value for that member, at both ends of the loop and of the member.
TEST_F(ExamineTest, CrcFaultGivesTheMembersOwnRecord) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    for (int n : {1, 8, kMembers}) {
        int64_t length = int64_t(contents_[size_t(n - 1)].size());
        for (int64_t at : {int64_t(0), length - 1}) {
            SCOPED_TRACE(std::to_string(n) + " at " + std::to_string(at));
            FlipByte(release, Start(release, n) + at);
            EXPECT_EQ(FaultCodes(release), std::vector<FaultCode>{FaultCode::MemberCrcDiffers});
            Outcome verified = RunTool({"verify", release});
            EXPECT_EQ(verified.exitCode, 1);
            EXPECT_EQ(verified.errors, CrcLine(release, n, at) + "\n");
            FlipByte(release, Start(release, n) + at);
        }
    }
}

// Around the size from which a member is checked, packed and extracted in
// two halves at once: pack's bytes match DIR and extract gives them back,
// and a byte flipped at either end, on each side of the seam, is found by
// verify and by extract, which leaves no file for that member; the CRC-32
// named is exactly that of the damaged bytes.
class SplitTest : public ExamineTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(SplitTest, FlippedByteAtEachHalfAndTheSeamIsFound) {
    int64_t length = GetParam();
    std::string release = PackWith(1, Pattern(size_t(length), 43));
    Outcome sound = RunTool({"verify", release, members_});
    EXPECT_EQ(sound.exitCode, 0) << sound.errors;
    Outcome extracted = RunTool({"extract", release, Path("whole")});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
    EXPECT_TRUE(ReadBytes(Path("whole/ZV.EXE")) == contents_[0]) << "extracted ZV.EXE differs";
    int64_t half = length / 2;
    for (int64_t at : {int64_t(0), half - 1, half, half + 1, length - 1}) {
        SCOPED_TRACE(at);
        FlipByte(release, Start(release, 1) + at);
        EXPECT_EQ(FaultCodes(release), std::vector<FaultCode>{FaultCode::MemberCrcDiffers});
        Outcome verified = RunTool({"verify", release});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_EQ(verified.errors, CrcLine(release, 1, at) + "\n");
        std::string out = Path("out" + std::to_string(at));
        Outcome refused = RunTool({"extract", release, out});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.errors, CrcLine(release, 1, at) + "\n");
        EXPECT_FALSE(fs::exists(out + "/ZV.EXE"));
        FlipByte(release, Start(release, 1) + at);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SplitTest, ::testing::Values(kSplit - 1, kSplit, kSplit + 1),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             return info.param < kSplit    ? std::string("JustBelowTheSplit")
                                    : info.param == kSplit ? std::string("AtTheSplit")
                                                           : std::string("JustAboveTheSplit");
                         });

// A table without the producer's record that does not fit the file: the
// one line names the first of its faults, also when there is only one.
TEST_F(ExamineTest, NotAReleaseNamesTheFirstFault) {
    const int64_t size = spec::kHeaderSize + 1000;
    struct Case {
        const char* name;
        std::vector<int> outside;  // members whose length is made -1
    };
    const Case cases[] = {{"several", {3, 7, 12}}, {"one", {12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Pattern(size_t(size), 45);
        spec::PlainTable plain{};
        auto put = [&](int at, int32_t value) { spec::SetField(plain, at, uint32_t(value)); };
        put(spec::kTotalLengthField, int32_t(size));
        for (int n = 1; n <= kMembers; ++n) {
            put(spec::OffsetField(n), spec::kHeaderSize);
            put(spec::LengthField(n), 10);
        }
        for (int n : c.outside) put(spec::LengthField(n), -1);
        spec::WriteTable(bytes, plain);
        std::string file = Path("r.exe");
        WriteBytes(file, bytes);
        std::optional<Fault> refused = OpenRelease(file).notARelease;
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->code, FaultCode::NoRecordAndNoFit);
        Outcome listed = RunTool({"list", file});
        EXPECT_EQ(listed.exitCode, 1);
        EXPECT_EQ(listed.errors, "zv-release: " + file +
                                     ": not a release file: no producer's record in its table, and " +
                                     MemberLabel(c.outside[0]) + ": -1 bytes at " + std::to_string(spec::kHeaderSize) +
                                     " lie outside the member area " + std::to_string(spec::kHeaderSize) + " to " +
                                     std::to_string(size) + "\n");
    }
}

// Takes what extract would write into one scratch file, and which members
// came sound.
class SinkFile : public MemberSink {
public:
    explicit SinkFile(const std::string& path) : file_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {}
    Place Begin(int) override { return Place{file_, 0, "the sink"}; }
    void End(int n, bool sound) override { sound_.push_back(sound ? n : -n); }
    std::vector<int> sound_;  // n for a sound member, -n for another

private:
    File file_;
};

// A release that another program cuts after it was opened: the reads of
// extract come short, and each member that no longer lies wholly in the
// file is named as cut short and handed on as not sound, never as whole.
TEST_F(ExamineTest, AReleaseCutWhileBeingExtractedNamesEachMemberCutShort) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    Release opened = OpenRelease(release);
    const int64_t cut = Start(release, 10) + 30;  // inside member 10, of 100 bytes
    ASSERT_EQ(::truncate(release.c_str(), cut), 0);
    SinkFile sink(Path("sink"));
    ExamineOptions options;
    options.needRecord = false;
    options.sink = &sink;
    Verdict verdict = Examine(opened, options);
    std::vector<FaultCode> codes;
    for (const Fault& fault : verdict.faults) codes.push_back(fault.code);
    EXPECT_EQ(codes, std::vector<FaultCode>(3, FaultCode::MemberCutShort));
    ASSERT_EQ(verdict.faults.size(), 3u);
    EXPECT_EQ(verdict.faults[0].text, MemberLabel(10) + ": the release ended after 30 of its 100 bytes");
    EXPECT_EQ(verdict.faults[2].text, MemberLabel(12) + ": the release ended after 0 of its 5000 bytes");
    EXPECT_EQ(sink.sound_, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, -10, -11, -12}));
    for (int n : {10, 11, 12}) EXPECT_FALSE(verdict.read[size_t(n - 1)]) << n;
}

// The entries beside the members' in the table are no member: with a wrong
// TotalLength and a last member as long as the header, the lengths and
// offsets read from either side of the arrays would still fit the file.
TEST_F(ExamineTest, OnlyTheTwelveMembersAreRead) {
    std::string release = PackWith(kMembers, Pattern(size_t(spec::kHeaderSize) + 100, 47));
    Header header = HeaderOf(release);
    Table table = ReadTable(header);
    table.totalLength = 1000;
    WriteTable(header, table);
    PutHeader(release, header);
    EXPECT_EQ(FaultCodes(release, members_), std::vector<FaultCode>{FaultCode::TotalLengthNotTheSize});
    Outcome verified = RunTool({"verify", release, members_});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.errors, "zv-release: " + release + ": TotalLength is 1000 but the file has " +
                                   std::to_string(fs::file_size(release)) + " bytes\n");
}

// The last bar drawn before the bar is cleared.
std::string LastBar(const std::string& errors) {
    size_t at = errors.rfind("verify [");
    return at == std::string::npos ? "" : errors.substr(at, errors.find('\r', at) - at);
}

// The bar is shown on a terminal for work over kProgressFrom bytes, the sum
// of every member's length, and ends at the whole whichever way a member is
// read. Members 1 to 4 are a quarter of the limit each, large enough to be
// taken in two halves when verify reads alone, and all lie over member 1's
// bytes, so that the file stays small; they sum to exactly the limit and
// one byte more. TotalLength, the entry before the lengths, is 1, which
// would tip the exact sum over the limit if it were taken for a member's.
// With DIR each member is unscrambled and compared instead: another loop,
// with its own count for the bar.
TEST_F(ExamineTest, ProgressBarCountsEveryMemberAndEndsAtTheWhole) {
    const int64_t each = kProgressFrom / 4;
    ASSERT_GE(each, kSplitFrom);
    std::string release = PackWith(1, Pattern(size_t(each + 1), 49));
    for (int64_t over : {int64_t(0), int64_t(1)}) {
        SCOPED_TRACE(over);
        Header header = HeaderOf(release);
        Table table = ReadTable(header);
        table.totalLength = 1;
        for (int n = 1; n <= kMembers; ++n) {
            table.offset[size_t(n - 1)] = table.offset[0];
            table.length[size_t(n - 1)] = int32_t(n < 4 ? each : n == 4 ? each + over : 0);
        }
        WriteTable(header, table);
        PutHeader(release, header);
        RunOptions options;
        options.stderrTerminal = true;
        for (bool withDir : {false, true}) {
            SCOPED_TRACE(withDir ? "with DIR" : "alone");
            Outcome verified = withDir ? RunTool({"verify", release, members_}, options)
                                       : RunTool({"verify", release}, options);
            EXPECT_EQ(verified.exitCode, 1);
            bool shown = verified.errors.find("verify [") != std::string::npos;
            EXPECT_EQ(shown, over > 0) << verified.errors;
            if (over > 0) {
                EXPECT_EQ(LastBar(verified.errors).rfind("verify [" + std::string(30, '#') + "] 100%  16.0 of 16.0 MiB", 0),
                          0u)
                    << verified.errors;
            }
        }
    }
}

}  // namespace
