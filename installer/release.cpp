// Loading and checking the FileTable that sits at a fixed place in the
// release header, scrambled with the 256 header bytes in front of it.
#include "installer/release.h"

#include "platform/dos_format.h"

uint8_t ReleaseHeader[kHeaderSize];

void UnscrambleTable() {
    for (int16_t k = 0; k < kTableSize; ++k)
        ReleaseHeader[kTableOffset + k] ^= ReleaseHeader[kTableKeyOffset + k];
}

uint32_t TableWord(int16_t tableOffset) { return LittleEndian32(ReleaseHeader + kTableOffset + tableOffset); }

static int32_t TableField(int16_t tableOffset) { return static_cast<int32_t>(TableWord(tableOffset)); }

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

// Every pass of an extraction runs through here, so the key goes on a
// register-wide word at a time: 16 bytes on the host, 4 in the 16-bit build,
// where long is 32 bits. The caller's buffer is 4-byte aligned, which is all
// this word type asks for, and it may alias the bytes. The rest of the core
// is built for size; this one loop is not.
#if __SIZEOF_POINTER__ >= 8
typedef unsigned long long __attribute__((vector_size(16), may_alias, aligned(4))) KeyWord;
#else
typedef unsigned long __attribute__((may_alias, aligned(4))) KeyWord;
#endif

__attribute__((optimize("O2")))
void Unscramble(uint8_t* bytes, int16_t count, uint8_t key) {
    if (count <= 0) return;
    KeyWord wide;
    __builtin_memset(&wide, key, sizeof wide);
    uint16_t total = static_cast<uint16_t>(count);
    KeyWord* word = reinterpret_cast<KeyWord*>(bytes);
    KeyWord* wordsEnd = word + total / sizeof(KeyWord);
    while (word != wordsEnd) *word++ ^= wide;
    for (uint16_t i = total - total % sizeof(KeyWord); i < total; ++i) bytes[i] ^= key;
}
