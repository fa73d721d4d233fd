// The folded CRC-32 against zlib's: every length around the 16- and 64-byte
// blocks, every start alignment, and a running CRC continued across calls.
#include <zlib.h>

#include "tests/release/fixture.h"
#include "tools/release/crc.h"

namespace {

TEST(CrcTest, EqualsZlibForEveryLengthAlignmentAndContinuation) {
    std::string bytes = Pattern(5000, 11);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Starts 0 to 15 cover the sixteen positions relative to a 16-byte boundary, wherever the
    // string's buffer happens to begin. Keeping length + start within 400 passes several 64-byte
    // blocks and stays far inside the 5000 bytes.
    for (size_t start = 0; start < 16; ++start)
        for (size_t length = 0; length + start <= 400; ++length) {
            uint32_t expected = uint32_t(crc32(0, data + start, uInt(length)));
            ASSERT_EQ(Crc32(0, data + start, length), expected) << start << "+" << length;
        }
    uint32_t running = 0, expected = uint32_t(crc32(0, data, 5000));
    // Piece sizes run 1, 4, 13, 40, 121, 107 (363 % 257 + 1) and so on. The + 1 keeps them between
    // 1 and 257, so the loop always advances; std::min cuts the last piece to what remains.
    for (size_t at = 0, piece = 1; at < 5000; at += piece, piece = piece * 3 % 257 + 1)
        running = Crc32(running, data + at, std::min(piece, 5000 - at));
    EXPECT_EQ(running, expected);
}

}  // namespace

namespace {

// What lets verify check a member without unscrambling it.
TEST(CrcTest, RunOfOneByteMatchesZlibAndCorrectsAScrambledCrc) {
    for (size_t length : {0u, 1u, 2u, 3u, 64u, 1000u, 4097u}) {
        for (uint8_t byte : {uint8_t(0), uint8_t(0x5a), uint8_t(0xff)}) {
            std::string run(length, char(byte));
            EXPECT_EQ(Crc32OfRun(byte, int64_t(length)),
                      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(run.data()), uInt(length))))
                << length << " of " << int(byte);
        }
    }
    std::string plain = Pattern(3001, 5), scrambled = plain;
    for (char& c : scrambled) c = char(c ^ 0x3c);
    auto crcOf = [](const std::string& s) {
        return Crc32(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    // For equal lengths, crc(a ^ b) = crc(a) ^ crc(b) ^ crc(zeros). The scrambled text is plain
    // XOR a run of 0x3c, so XORing in the CRCs of both runs leaves plain's; both must be 3001
    // long.
    EXPECT_EQ(crcOf(scrambled) ^ Crc32OfRun(0x3c, 3001) ^ Crc32OfRun(0, 3001), crcOf(plain));
}

}  // namespace
