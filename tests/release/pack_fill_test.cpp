// What pack puts where a test can pin it exactly: the fill and the member
// keys drawn from SplitMix64 as the release format defines it, the member
// the ceiling's refusal names, the ceiling's exact figure, and the total on
// the progress bar.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"

namespace fs = std::filesystem;

namespace {

// SplitMix64 written out from its published definition, apart from the
// producer's code: output k of a seed is the mix of seed + (k + 1) * gamma.
uint64_t SplitMix64Output(uint64_t seed, uint64_t k) {
    uint64_t z = seed + (k + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Byte i of the fill: eight bytes per output, lowest byte first.
uint8_t FillByte(uint64_t seed, size_t i) {
    return uint8_t(SplitMix64Output(seed, i / 8) >> (8 * (i % 8)));
}

// The header bytes from the end of the program up to the table as the format
// says they must be: plain fill, each member key that came out 0 replaced by
// the next non-zero fill byte after the stretch, member 1's first; then, where
// the fill spells the signature's magic at the block's place, its first byte
// drawn again from the fill that follows until it does not.
std::string ExpectedStretch(uint64_t seed, size_t program) {
    std::string stretch(size_t(spec::kTableOffset) - program, '\0');
    for (size_t i = 0; i < stretch.size(); ++i) stretch[i] = char(FillByte(seed, i));
    size_t next = stretch.size();
    for (int n = 1; n <= kMembers; ++n) {
        char& key = stretch[size_t(spec::kMemberKeyBase + n) - program];
        while (key == 0) key = char(FillByte(seed, next++));
    }
    const size_t block = size_t(spec::kSignatureOffset) - program;
    while (stretch.compare(block, 4, spec::SignatureMagic) == 0) stretch[block] = char(FillByte(seed, next++));
    return stretch;
}

// The seed whose output k is `output`: SplitMix64's mix undone step by step
// (each xor-shift and each multiplication by an odd constant is invertible).
uint64_t SeedGiving(uint64_t output, uint64_t k) {
    auto unshift = [](uint64_t y, int s) {
        for (int done = s; done < 64; done += s) y ^= y >> done;
        return y;
    };
    auto inverse = [](uint64_t c) {
        uint64_t x = c;  // Newton's step doubles the correct low bits each time
        for (int i = 0; i < 6; ++i) x *= 2 - c * x;
        return x;
    };
    uint64_t z = unshift(output, 31) * inverse(0x94D049BB133111EBull);
    z = unshift(z, 27) * inverse(0xBF58476D1CE4E5B9ull);
    return unshift(z, 30) - (k + 1) * 0x9E3779B97F4A7C15ull;
}

const size_t kProgram = 1000;  // the fixture's stand-in installer

// The fill byte that lands at header position `at` in a release made with
// the fixture's installer.
uint8_t DrawnAt(uint64_t seed, int32_t at) { return FillByte(seed, size_t(at) - kProgram); }

using PackFillTest = ReleaseTest;

// Published outputs of SplitMix64 check the reference above; the release's
// first fill bytes are then checked against them byte for byte, so that a
// wrong byte order or count per draw fails whatever the reference says.
TEST_F(PackFillTest, FillIsSplitMix64OfTheSeedLowestByteFirst) {
    struct Known {
        uint64_t seed;
        std::vector<uint64_t> outputs;
    };
    const Known known[] = {
        {0, {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full}},
        {1234567,
         {6457827717110365317ull, 3203168211198807973ull, 9817491932198370423ull,
          4593380528125082431ull, 16408922859458223821ull}},
    };
    ASSERT_EQ(ReadBytes(installer_).size(), kProgram);
    for (const Known& k : known) {
        SCOPED_TRACE("seed " + std::to_string(k.seed));
        std::string plain;
        for (size_t i = 0; i < k.outputs.size(); ++i) {
            EXPECT_EQ(SplitMix64Output(k.seed, i), k.outputs[i]) << "output " << i;
            for (int b = 0; b < 8; ++b) plain += char(uint8_t(k.outputs[i] >> (8 * b)));
        }
        std::string release = PackedBytes(k.seed);
        EXPECT_EQ(release.substr(kProgram, plain.size()), plain);
        EXPECT_EQ(release.substr(kProgram, size_t(spec::kTableOffset) - kProgram),
                  ExpectedStretch(k.seed, kProgram));
    }
}

// A member key whose first draw is 0 is drawn again from the fill after the
// stretch; every other byte, the unused one at kMemberKeyBase and the one
// after the last key included, stays as drawn. Seeds are found by scanning with the reference generator.
struct ZeroDrawCase {
    const char* name;
    bool (*drawsZero)(uint64_t seed);
    int32_t at;  // the header byte the case is about
};

// Header byte kMemberKeyBase + n drawn 0 at first.
template <int n>
bool DrawsZeroAt(uint64_t seed) {
    return DrawnAt(seed, spec::kMemberKeyBase + n) == 0;
}

int32_t FirstZeroKey(uint64_t seed) {
    for (int n = 1; n <= kMembers; ++n)
        if (DrawnAt(seed, spec::kMemberKeyBase + n) == 0) return spec::kMemberKeyBase + n;
    return -1;
}

// Some key draws 0, and so does the first byte drawn again for it.
bool RedrawDrawsZeroToo(uint64_t seed) {
    return FirstZeroKey(seed) >= 0 && FillByte(seed, size_t(spec::kTableOffset) - kProgram) == 0;
}

const ZeroDrawCase ZeroDrawCases[] = {
    {"UnusedByteBeforeTheKeys", DrawsZeroAt<0>, spec::kMemberKeyBase},
    {"Member1", DrawsZeroAt<1>, spec::kMemberKeyBase + 1},
    {"Member2", DrawsZeroAt<2>, spec::kMemberKeyBase + 2},
    {"Member3", DrawsZeroAt<3>, spec::kMemberKeyBase + 3},
    {"Member4", DrawsZeroAt<4>, spec::kMemberKeyBase + 4},
    {"Member5", DrawsZeroAt<5>, spec::kMemberKeyBase + 5},
    {"Member6", DrawsZeroAt<6>, spec::kMemberKeyBase + 6},
    {"Member7", DrawsZeroAt<7>, spec::kMemberKeyBase + 7},
    {"Member8", DrawsZeroAt<8>, spec::kMemberKeyBase + 8},
    {"Member9", DrawsZeroAt<9>, spec::kMemberKeyBase + 9},
    {"Member10", DrawsZeroAt<10>, spec::kMemberKeyBase + 10},
    {"Member11", DrawsZeroAt<11>, spec::kMemberKeyBase + 11},
    {"Member12", DrawsZeroAt<12>, spec::kMemberKeyBase + 12},
    {"ByteAfterTheKeys", DrawsZeroAt<kMembers + 1>, spec::kMemberKeyBase + kMembers + 1},
    {"KeyDrawnAgainTwice", RedrawDrawsZeroToo, -1},
};

class PackZeroKeyTest : public ReleaseTest, public ::testing::WithParamInterface<ZeroDrawCase> {};

TEST_P(PackZeroKeyTest, ZeroDrawIsDrawnAgainOnlyForAMemberKey) {
    const ZeroDrawCase& c = GetParam();
    uint64_t seed = 0;
    while (!c.drawsZero(seed)) ASSERT_LT(++seed, uint64_t(1) << 24) << "no seed found";
    int32_t at = c.at >= 0 ? c.at : FirstZeroKey(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", header byte " + std::to_string(at));

    std::string release = PackedBytes(seed);
    if (at == spec::kMemberKeyBase || at > spec::kMemberKeyBase + kMembers)
        EXPECT_EQ(release[size_t(at)], '\0');  // fill, not a key
    else
        EXPECT_NE(release[size_t(at)], '\0');
    EXPECT_EQ(release.substr(kProgram, size_t(spec::kTableOffset) - kProgram),
              ExpectedStretch(seed, kProgram));
    InstallerView view = ReadAsInstaller(release);
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(view.members, contents_);
}

INSTANTIATE_TEST_SUITE_P(Draws, PackZeroKeyTest, ::testing::ValuesIn(ZeroDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A seed whose fill would spell the signature's magic at the block's place
// (about one in 2^32) still makes a release that is listed as not signed,
// and only that byte differs from the plain fill: behind the fixture's
// installer, and behind one that ends exactly where the block starts, so
// that the fill's first draw is the one that spells it.
TEST_F(PackFillTest, FillSpellingTheSignatureMagicIsDrawnAgain) {
    for (size_t program : {kProgram, size_t(spec::kSignatureOffset)}) {
        SCOPED_TRACE("installer of " + std::to_string(program) + " bytes");
        if (program != kProgram) WriteBytes(installer_, StandInProgram(program, 7));
        const size_t at = size_t(spec::kSignatureOffset) - program;
        ASSERT_EQ(at % 8, 0u) << "the magic must start an output of the generator";
        uint64_t spelled = 0;
        for (int i = 3; i >= 0; --i) spelled = spelled << 8 | uint8_t(spec::SignatureMagic[i]);
        const uint64_t seed = SeedGiving(spelled, at / 8);
        std::string drawn;
        for (size_t i = 0; i < 4; ++i) drawn += char(FillByte(seed, at + i));
        ASSERT_EQ(drawn, spec::SignatureMagic) << "seed " << seed;

        std::string release = PackedBytes(seed);
        EXPECT_NE(release.substr(size_t(spec::kSignatureOffset), 4), spec::SignatureMagic);
        EXPECT_TRUE(release.compare(program, size_t(spec::kTableOffset) - program, ExpectedStretch(seed, program)) == 0)
            << "the stretch is not the fill with its first magic byte drawn again";
        WriteBytes(Path("seeded.exe"), release);
        Outcome listed = RunTool({"list", Path("seeded.exe")});
        EXPECT_EQ(listed.exitCode, 0) << listed.errors;
        EXPECT_NE(listed.output.find(", not signed"), std::string::npos) << listed.output;
    }
}

// The ceiling, with sparse members and the installer given as the output
// too: a release within the ceiling goes on to the next check, which
// refuses to write over an input, so nothing is ever written.
struct CeilingNameCase {
    const char* name;
    std::vector<int> large;  // members made equally large, sparse
    int64_t release;         // at least this many bytes
    int named;               // the largest the refusal names; 0: within the ceiling
};

const CeilingNameCase CeilingNameCases[] = {
    {"ExactlyTheCeiling", {1}, int64_t(spec::kReleaseLimit), 0},
    {"OneByteOver", {1}, int64_t(spec::kReleaseLimit) + 1, 1},
    {"FirstTwoEquallyLarge", {1, 2}, int64_t(spec::kReleaseLimit) + 1, 1},
    {"TwoEquallyLargeInTheMiddle", {7, 9}, int64_t(spec::kReleaseLimit) + 1, 7},
    {"LastAloneLargest", {12}, int64_t(spec::kReleaseLimit) + 1, 12},
};

class PackCeilingTest : public ReleaseTest,
                        public ::testing::WithParamInterface<CeilingNameCase> {};

TEST_P(PackCeilingTest, RefusedOnlyPastItsFigureNamingTheFirstLargestMember) {
    const CeilingNameCase& c = GetParam();
    auto isLarge = [&](int n) {
        for (int m : c.large)
            if (m == n) return true;
        return false;
    };
    int64_t rest = spec::kHeaderSize;
    for (int n = 1; n <= kMembers; ++n)
        if (!isLarge(n)) rest += int64_t(contents_[size_t(n) - 1].size());
    int64_t count = int64_t(c.large.size());
    int64_t each = (c.release - rest + count - 1) / count;
    for (int n : c.large) fs::resize_file(members_ + "/" + MemberName(n), uintmax_t(each));
    int64_t end = rest + each * count;

    Outcome packed = RunTool({"pack", "-o", installer_, "--installer", installer_, members_});
    EXPECT_EQ(packed.exitCode, 1);
    if (c.named == 0) {
        ASSERT_EQ(end, int64_t(spec::kReleaseLimit));
        EXPECT_EQ(packed.errors.find("the release would have"), std::string::npos) << packed.errors;
        EXPECT_NE(packed.errors.find(" is the same file as the installer "), std::string::npos)
            << packed.errors;
    } else {
        std::string says = "the release would have " + std::to_string(end) + " bytes, more than the " +
               std::to_string(spec::kReleaseLimit) + " its 32-bit fields describe; the largest is member " +
               std::to_string(c.named) + " " + members_ + "/" + MemberName(c.named) + " with " +
               std::to_string(each) + " bytes\n";
        EXPECT_EQ(packed.errors, "zv-release: " + says);
    }
    EXPECT_EQ(ReadBytes(installer_).size(), kProgram);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PackCeilingTest, ::testing::ValuesIn(CeilingNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bar counts the members alone, each of them whole. Their total lies a little under the
// figure where one decimal of MiB rounds up, closer than the header's size,
// so a total that took the header in would show 17.1.
TEST_F(PackFillTest, ProgressBarTotalIsTheMembersAlone) {
    const int64_t total = int64_t(17.05 * 1048576) - 1000;
    int64_t others = 0;
    for (int n = 2; n <= kMembers; ++n) others += int64_t(contents_[size_t(n) - 1].size());
    fs::resize_file(members_ + "/ZV.EXE", uintmax_t(total - others));
    RunOptions options;
    options.stderrTerminal = true;
    Outcome packed =
        RunTool({"pack", "-o", Path("r.exe"), "--installer", installer_, members_}, options);
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    EXPECT_NE(packed.errors.find(" of 17.0 MiB"), std::string::npos) << packed.errors;
    EXPECT_EQ(packed.errors.find(" of 17.1 MiB"), std::string::npos) << packed.errors;
    EXPECT_NE(packed.errors.find("100%"), std::string::npos) << packed.errors;  // every member counted
}

}  // namespace
