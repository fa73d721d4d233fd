// Text building for a program that links no library. The 16-bit build has
// no helpers for 64-bit division, so the percentage divides by hand.
#include "messages/text.h"

char* AppendText(char* at, char* end, const char* text) {
    char* last = end - 1;
    while (*text != 0 && at < last) *at++ = *text++;
    *at = 0;
    return at;
}

char* AppendDecimal(char* at, char* end, int32_t value) {
    // Work on the magnitude as unsigned so that the most negative value fits.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Filled from the back: the terminator, the digits, the sign.
    char digits[kNumberTextMax];
    char* first = digits + sizeof digits - 1;
    *first = 0;
    do {
        *--first = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0) *--first = '-';
    return AppendText(at, end, first);
}

// Tenths of a percent: round(done * 1000 / total) with halves going up, as
// the quotient of (2 * done * 1000 + total) and 2 * total. That quotient is
// at most 1000, so eleven steps of shift-and-subtract find it exactly.
static uint16_t PerMille(int32_t done, int32_t total) {
    uint64_t rest = static_cast<uint64_t>(static_cast<uint32_t>(done)) * 2000u +
                    static_cast<uint32_t>(total);
    uint64_t part = (static_cast<uint64_t>(static_cast<uint32_t>(total)) * 2u) << 10;
    uint16_t quotient = 0;
    for (uint16_t bit = 1u << 10; bit != 0; bit >>= 1, part >>= 1) {
        if (rest >= part) {
            rest -= part;
            quotient |= bit;
        }
    }
    return quotient;
}

char* AppendPercent(char* at, char* end, int32_t done, int32_t total) {
    uint16_t tenths = PerMille(done, total);
    at = AppendDecimal(at, end, tenths / 10u);
    at = AppendText(at, end, ".");
    return AppendDecimal(at, end, tenths % 10u);
}

bool InSet(const char* set, char c) {
    for (; *set != 0; ++set)
        if (*set == c) return true;
    return false;
}
