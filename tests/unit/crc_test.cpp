// The core's CRC-32 against zlib's, each method forced in turn: every
// length and start alignment around the points where the folded blocks,
// the sparse reduction, its history and the sliced tables meet; a register
// continued across pieces; the correction for a scrambled member; and the
// method picked at start against what the kernel says the processor has.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "installer/crc.h"
#include "installer/crc_methods.h"
#include "tests/unit/fixture.h"

namespace unit {
namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(count)));
}

const char* MethodName(CrcMethod method) {
    switch (method) {
        case CrcPortable: return "Portable";
        case CrcFolding128: return "Folding128";
        case CrcFolding256: return "Folding256";
    }
    return "?";
}

// Forces the method for one test and puts back the one picked at start.
class CrcMethodTest : public ::testing::TestWithParam<CrcMethod> {
protected:
    void SetUp() override {
        BuildCrcTables();
        picked_ = CrcMethodInUse();
        if (!UseCrcMethod(GetParam())) GTEST_SKIP() << "this processor lacks " << MethodName(GetParam());
        ASSERT_EQ(CrcMethodInUse(), GetParam());
    }
    void TearDown() override { UseCrcMethod(picked_); }

private:
    CrcMethod picked_ = CrcPortable;
};

// Each length from 0 to 70,000 in one call, with zlib's CRC of the same
// bytes taken a byte further each step: every length from the first start
// byte; from each of the other fifteen start alignments the lengths up to
// 5,000 (past the sparse reduction's start at 1,536 and its first move of
// the history at 2,048), and those within 200 bytes of each 16,384 and of
// 70,000.
TEST_P(CrcMethodTest, EqualsZlibForEveryLengthUpTo70000AtEveryAlignment) {
    const size_t kLongest = 70000;
    const Bytes data = Pattern(kLongest + 16, 7);
    auto tried = [](size_t start, size_t length) {
        if (start == 0 || length <= 5000 || length + 200 >= 70000) return true;
        return (length + 200) % 16384 <= 400;
    };
    for (size_t start = 0; start < 16; ++start) {
        uint32_t expected = 0;
        for (size_t length = 0; length <= kLongest; ++length) {
            if (tried(start, length)) {
                ASSERT_EQ(Crc32(0, data.data() + start, length), expected) << start << "+" << length;
            }
            expected = ZlibCrc(expected, data.data() + start + length, 1);
        }
    }
}

// Continued over pieces: the check's 16,384-byte passes, pieces too short
// for any method but the tables, pieces of every odd size, and a first
// register that is not zero going into the reduction and the folding.
TEST_P(CrcMethodTest, ContinuesAcrossPiecesOfEverySize) {
    const Bytes data = Pattern(3 * 16384 + 1000, 9);
    const uint32_t whole = ZlibCrc(0, data.data(), data.size());
    for (size_t piece : {size_t(16384), size_t(63), size_t(1), size_t(17), size_t(4097), size_t(1537)}) {
        uint32_t crc = 0;
        for (size_t at = 0; at < data.size(); at += piece)
            crc = Crc32(crc, data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(crc, whole) << "pieces of " << piece;
    }
    uint32_t crc = 0;
    for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 7 % 6001 + 1)
        crc = Crc32(crc, data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(crc, whole) << "pieces of changing sizes";
}

// Between two pages that may not be touched, the bytes of every length up
// to both pages' worth that end at the upper one and, from the lower one
// on, those that start right after it: a method that reads a byte before
// or after the stretch it was given, as a wide load might, ends the test.
TEST_P(CrcMethodTest, ReadsNothingOutsideTheBytesItIsGiven) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    void* mapped = ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    uint8_t* low = static_cast<uint8_t*>(mapped);
    const Bytes data = Pattern(2 * page, 5);
    std::copy(data.begin(), data.end(), low + page);
    ASSERT_EQ(::mprotect(low, page, PROT_NONE), 0);
    ASSERT_EQ(::mprotect(low + 3 * page, page, PROT_NONE), 0);
    const uint8_t* begin = low + page;
    const uint8_t* end = low + 3 * page;
    for (size_t length = 0; length <= 2 * page; ++length) {
        ASSERT_EQ(Crc32(0, end - length, length), ZlibCrc(0, data.data() + 2 * page - length, length)) << length;
        ASSERT_EQ(Crc32(0, begin, length), ZlibCrc(0, data.data(), length)) << length;
    }
    ::munmap(mapped, 4 * page);
}

// Each stretch goes the fastest way the method has for its length: the
// tables below 64 bytes, 16-byte folding from there, 32-byte folding from
// 128 bytes in whole blocks, the sparse reduction from kSparseFrom bytes
// where there is no folding. Every way gives the same CRC-32, so only the
// way taken shows a stretch sent down a slower one.
TEST_P(CrcMethodTest, TakesEachStretchTheFastestWayTheMethodHas) {
    const Bytes data = Pattern(70000, 11);
    const bool folds = GetParam() != CrcPortable, wide = GetParam() == CrcFolding256;
    const CrcPath folded = wide ? CrcPathFold256 : CrcPathFold128;
    const struct {
        size_t count;
        CrcPath path;
    } ways[] = {
        {0, CrcPathTables},
        {63, CrcPathTables},
        {64, folds ? CrcPathFold128 : CrcPathTables},
        {127, folds ? CrcPathFold128 : CrcPathTables},
        {128, folds ? folded : CrcPathTables},
        {143, folds ? folded : CrcPathTables},
        {kSparseFrom - 1, folds ? folded : CrcPathTables},
        {kSparseFrom, folds ? folded : CrcPathSparse},
        {70000, folds ? folded : CrcPathSparse},
    };
    for (const auto& way : ways) {
        EXPECT_EQ(Crc32(0, data.data(), way.count), ZlibCrc(0, data.data(), way.count)) << way.count;
        EXPECT_EQ(LastCrcPath(), way.path) << way.count << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, CrcMethodTest,
                         ::testing::Values(CrcPortable, CrcFolding128, CrcFolding256),
                         [](const ::testing::TestParamInfo<CrcMethod>& info) {
                             return std::string(MethodName(info.param));
                         });

// zlib's CRC of a run of count copies of byte, by doubling with
// crc32_combine, for runs too long to write out.
uint32_t ZlibRunCrc(uint8_t byte, uint64_t count) {
    uint32_t result = 0, block = ZlibCrc(0, &byte, 1);
    for (uint64_t length = 1; count != 0; count >>= 1, length *= 2) {
        if (count & 1) result = static_cast<uint32_t>(crc32_combine(result, block, static_cast<z_off_t>(length)));
        block = static_cast<uint32_t>(crc32_combine(block, block, static_cast<z_off_t>(length)));
    }
    return result;
}

// The check takes the CRC-32 of a member as it lies, scrambled, and
// corrects it: for each key, what that gives equals zlib's CRC of the
// plain bytes, from an empty member to the largest a release can hold.
TEST(UnitCrc32, KeyCorrectionOfAScrambledStretchGivesThePlainCrc) {
    BuildCrcTables();
    const Bytes plain = Pattern(70001, 3);
    for (uint8_t key : {0x00, 0x01, 0x5a, 0x80, 0xff}) {
        for (size_t count : {0u, 1u, 2u, 3u, 4u, 255u, 256u, 1536u, 16384u, 16385u, 65535u, 70001u}) {
            Bytes scrambled(plain.begin(), plain.begin() + static_cast<long>(count));
            for (uint8_t& byte : scrambled) byte ^= key;
            EXPECT_EQ(Crc32WithKey(Crc32(0, scrambled.data(), count), key, static_cast<uint32_t>(count)),
                      ZlibCrc(0, plain.data(), count))
                << count << " bytes, key " << int(key);
        }
        // Of a run of the key alone, the plain bytes are zeros.
        for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x12345678u}) {
            EXPECT_EQ(Crc32WithKey(ZlibRunCrc(key, count), key, count), ZlibRunCrc(0, count))
                << count << " bytes, key " << int(key);
        }
    }
}

// A processor with less than this one: under each limit the fastest
// method left is picked and no method above it is taken; the limit lifted,
// this processor's own pick is back. A later build changes nothing, not
// even a method forced before it.
TEST(UnitCrc32, PicksTheFastestMethodOfAProcessorWithLess) {
    BuildCrcTables();
    const CrcMethod best = CrcMethodInUse();
    for (CrcMethod limit : {CrcPortable, CrcFolding128, CrcFolding256}) {
        SCOPED_TRACE(MethodName(limit));
        const CrcMethod expected = limit < best ? limit : best;
        LimitCrcMethods(limit);
        EXPECT_EQ(CrcMethodInUse(), expected);
        for (CrcMethod method : {CrcFolding256, CrcFolding128, CrcPortable}) {
            EXPECT_EQ(UseCrcMethod(method), method <= expected) << MethodName(method);
        }
        EXPECT_EQ(CrcMethodInUse(), CrcPortable);
        BuildCrcTables();
        EXPECT_EQ(CrcMethodInUse(), CrcPortable) << "a later build picked again";
    }
    LimitCrcMethods(CrcFolding256);
    EXPECT_EQ(CrcMethodInUse(), best);
}

// What the kernel lists in /proc/cpuinfo is the oracle for what the
// processor and the system offer: the 256-bit method wants VPCLMULQDQ and
// AVX2 (which the kernel lists only where it saves the registers).
TEST(UnitCrc32, PicksTheFastestMethodTheProcessorHas) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) {
            flags = line.substr(line.find(':') + 1) + " ";
            break;
        }
    if (flags.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
    auto has = [&](const char* flag) { return flags.find(std::string(" ") + flag + " ") != std::string::npos; };
    CrcMethod expected = CrcPortable;
#if defined(__x86_64__)
    if (has("pclmulqdq")) expected = CrcFolding128;
    if (has("pclmulqdq") && has("vpclmulqdq") && has("avx2")) expected = CrcFolding256;
#endif
    BuildCrcTables();
    EXPECT_EQ(CrcMethodInUse(), expected) << "flags:" << flags;
    for (CrcMethod method : {CrcPortable, CrcFolding128, CrcFolding256}) {
        if (method > expected) {
            EXPECT_FALSE(UseCrcMethod(method)) << MethodName(method);
        }
    }
    EXPECT_EQ(CrcMethodInUse(), expected) << "a method the processor lacks was not taken";
}

}  // namespace
}  // namespace unit
