// The bounded appends: a piece that does not fit is cut at the buffer's end
// and terminated there, and nothing is written past it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "messages/text.h"

namespace unit {
namespace {

// Checks the appends inside a 64-byte array filled with a guard character, of which a case may use
// only the first size bytes. Each append takes the current position and the buffer's end and
// returns the new position, so calls can be nested to write one piece behind another. The test
// then compares the text, the returned position and the guard bytes behind the buffer.
const char kGuard = '#';

// size must lie between 1 and 64, the length of the test's array; expected is at most size - 1
// characters long.
struct AppendCase {
    const char* name;
    size_t size;                              // bytes of the buffer, terminator included
    std::function<char*(char*, char*)> fill;  // appends into the buffer, returns the end
    std::string expected;
};

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTest, CutsAtTheEndAndNeverPassesIt) {
    const AppendCase& c = GetParam();
    char bytes[64];
    std::memset(bytes, kGuard, sizeof bytes);
    // One past the last usable byte, so the terminator can sit at end - 1 at the latest.
    char* end = bytes + c.size;

    char* at = c.fill(bytes, end);

    // Reads up to the terminator, so a missing one would let guard characters into the text.
    EXPECT_EQ(std::string(bytes), c.expected);
    EXPECT_EQ(at, bytes + c.expected.size()) << "the returned end is the terminator";
    for (size_t i = c.size; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], kGuard) << "byte " << i;
}

// "-2147483648" has 11 characters and fills 12 bytes exactly with its terminator; its magnitude
// does not fit in an int32_t. Five bytes leave room for four characters, so -123456 becomes "-123"
// and 100.0 becomes "100.".
INSTANTIATE_TEST_SUITE_P(
    Pieces, AppendTest,
    ::testing::Values(
        AppendCase{"TextThatFits", 8,
                   [](char* at, char* end) { return AppendText(AppendText(at, end, "abc"), end, "de"); },
                   "abcde"},
        AppendCase{"TextFillingTheBuffer", 6, [](char* at, char* end) { return AppendText(at, end, "abcde"); },
                   "abcde"},
        AppendCase{"TextCut", 4, [](char* at, char* end) { return AppendText(at, end, "abcdef"); }, "abc"},
        AppendCase{"SecondPieceCut", 6,
                   [](char* at, char* end) { return AppendText(AppendText(at, end, "abc"), end, "defg"); },
                   "abcde"},
        AppendCase{"NothingAfterAFullBuffer", 4,
                   [](char* at, char* end) { return AppendText(AppendText(at, end, "abc"), end, "d"); },
                   "abc"},
        AppendCase{"OneByteBuffer", 1, [](char* at, char* end) { return AppendText(at, end, "abc"); }, ""},
        AppendCase{"MostNegativeDecimal", 12,
                   [](char* at, char* end) { return AppendDecimal(at, end, INT32_MIN); }, "-2147483648"},
        AppendCase{"DecimalCut", 5, [](char* at, char* end) { return AppendDecimal(at, end, -123456); }, "-123"},
        AppendCase{"PercentWhole", 8, [](char* at, char* end) { return AppendPercent(at, end, 1, 3); }, "33.3"},
        AppendCase{"PercentCutInItsFraction", 5,
                   [](char* at, char* end) { return AppendPercent(at, end, 1, 1); }, "100."}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
