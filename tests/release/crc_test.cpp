// The producer's CRC-32 against zlib's, its tables built before main by the
// header alone: lengths around the blocks, every start alignment, and a
// running CRC continued across calls.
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
