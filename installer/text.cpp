// Text building for a program that links no library. The 16-bit build has
// no helpers for 64-bit division, so the percentage divides by hand.
#include "installer/text.h"

int16_t TextLength(const char* text) {
    int16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

char* AppendText(char* end, const char* text) {
    while (*text != 0) *end++ = *text++;
    *end = 0;
    return end;
}

char* AppendDecimal(char* end, int32_t value) {
    // Work on the magnitude as unsigned so that the most negative value fits.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0) *end++ = '-';
    while (count > 0) *end++ = digits[--count];
    *end = 0;
    return end;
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

char* AppendPercent(char* end, int32_t done, int32_t total) {
    uint16_t tenths = PerMille(done, total);
    end = AppendDecimal(end, tenths / 10u);
    *end++ = '.';
    *end++ = static_cast<char>('0' + tenths % 10u);
    *end = 0;
    return end;
}

bool InSet(const char* set, char c) {
    for (; *set != 0; ++set)
        if (*set == c) return true;
    return false;
}
