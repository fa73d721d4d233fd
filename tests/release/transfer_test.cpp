// The copy that pack and extract share, on files that end before the
// stretch does: in the one part of a short stretch, in the first half of a
// split one and in its second. It copies what there is, XORed, says how
// much, takes the CRC-32 of what it read, and stops.
#include <fcntl.h>
#include <zlib.h>

#include "tests/release/fixture.h"
#include "tools/release/transfer.h"

namespace {

using TransferTest = ReleaseTest;

struct Short {
    const char* name;
    int64_t fileSize;  // bytes the input holds from the stretch's start on
    int64_t length;    // bytes asked for
};

const Short Shorts[] = {
    {"Whole", 5000, 5000},
    {"UnsplitEndsEarly", 3000, 5000},
    {"SplitWhole", kSplitFrom + 3, kSplitFrom + 3},
    {"SplitFirstHalfEndsEarly", kSplitFrom / 2 - 100, kSplitFrom + 2},
    {"SplitSecondHalfEndsEarly", kSplitFrom - 100, kSplitFrom + 2},
};

TEST_F(TransferTest, CopiesWhatTheInputHoldsAndStopsWhereItEnds) {
    const int64_t kOffset = 1000;  // the stretch starts this far into the input
    for (const Short& c : Shorts) {
        SCOPED_TRACE(c.name);
        std::string bytes = Pattern(size_t(kOffset + c.fileSize), 7);
        WriteBytes(Path("in"), bytes);
        File in(::open(Path("in").c_str(), O_RDONLY));
        File out(::open(Path("out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
        ASSERT_GE(in.fd(), 0);
        ASSERT_GE(out.fd(), 0);
        Progress progress("test", 0);
        Copied copied = CopyWithKey(Place{in, kOffset, "in"}, Place{out, 10, "out"}, c.length, 0x5a, progress);

        // The first half ending early ends the copy there.
        const int64_t expected = c.length >= kSplitFrom && c.fileSize < c.length / 2 ? c.fileSize
                                                                                       : std::min(c.fileSize, c.length);
        EXPECT_EQ(copied.count, expected);
        const std::string read = bytes.substr(size_t(kOffset), size_t(expected));
        EXPECT_EQ(copied.crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(read.data()), uInt(read.size()))));
        std::string xored = read;
        for (char& byte : xored) byte = char(byte ^ 0x5a);
        const std::string written = ReadBytes(Path("out"));
        ASSERT_GE(written.size(), size_t(10 + expected));
        EXPECT_TRUE(written.substr(10, size_t(expected)) == xored) << "the bytes written differ";
    }
}

}  // namespace
