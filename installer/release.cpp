// Loading and checking the FileTable that sits at a fixed place in the
// release header, scrambled with the 256 header bytes in front of it.
#include "installer/release.h"

uint8_t ReleaseHeader[kHeaderSize];

void UnscrambleTable() {
    for (int16_t k = 0; k < kTableSize; ++k)
        ReleaseHeader[kTableOffset + k] ^= ReleaseHeader[kTableKeyOffset + k];
}

static int32_t TableField(int16_t tableOffset) {
    const uint8_t* field = ReleaseHeader + kTableOffset + tableOffset;
    uint32_t value = static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
                     static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
    return static_cast<int32_t>(value);
}

int32_t TotalLength() { return TableField(kTotalLengthField); }
int32_t MemberLength(int16_t n) { return TableField(kLengthFields + 4 * (n - 1)); }
int32_t MemberOffset(int16_t n) { return TableField(kOffsetFields + 4 * (n - 1)); }
uint8_t MemberKey(int16_t n) { return ReleaseHeader[kMemberKeyBase + n]; }

// A table that points outside the file would install damaged members after
// an upgrade had already removed the old ones, so it is refused up front.
bool ReleaseIsValid(int32_t releaseSize) {
    int32_t total = TotalLength();
    if (total != releaseSize) return false;
    for (int16_t n = 1; n <= kMemberCount; ++n) {
        int32_t length = MemberLength(n);
        int32_t offset = MemberOffset(n);
        if (length < 0 || offset < kHeaderSize || offset > total - length) return false;
    }
    return true;
}

void Unscramble(uint8_t* bytes, int16_t count, uint8_t key) {
    for (int16_t i = 0; i < count; ++i) bytes[i] ^= key;
}
