// The release file as the installer reads it: one header buffer holding the
// program, the key bytes and the FileTable, the fields of that table, the
// passes in which extraction reads a member, and the buffer it and the
// check read into.
#ifndef ZV_INSTALLER_RELEASE_H
#define ZV_INSTALLER_RELEASE_H

#include <stdint.h>

#include "installer/release_format.h"
#include "platform/platform.h"
#include "platform/sizes.h"

extern uint8_t ReleaseHeader[kHeaderSize];

void UnscrambleTable();
int32_t TotalLength();
int32_t MemberLength(int16_t n);       // n = 1 to 12
int32_t MemberOffset(int16_t n);
uint8_t MemberKey(int16_t n);
uint32_t TableWord(int16_t tableOffset);  // any little-endian word of the plain table
// TotalLength equals the listed size, and every member lies wholly inside
// the member area; order, gaps and overlaps are allowed.
bool ReleaseIsValid(int32_t releaseSize);
void Unscramble(uint8_t* bytes, int16_t count, uint8_t key);

// Word-aligned, so that the unscrambling loop may work a word at a time.
struct TransferBuffer {
    uint32_t words[kChunkSize / 4];
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words); }
};

// One pass over a member, from where the handle stands: asks for up to a
// chunk of what remains, reads it into buffer and unscrambles what came;
// clears whole when less came. The remainder shrinks by what was asked for,
// not by what came, so a short read still ends after the planned number of
// passes. Returns the count read. Inline, as the one loop of its caller.
inline int16_t ReadPass(Handle release, int32_t* remaining, uint8_t key, bool* whole,
                        uint8_t* buffer) {
    int16_t chunk = *remaining > kChunkSize ? kChunkSize : static_cast<int16_t>(*remaining);
    *remaining -= chunk;
    int16_t count = ReadHandle(release, chunk, buffer);
    if (count < 0) count = 0;
    if (count != chunk) *whole = false;
    Unscramble(buffer, count, key);
    return count;
}

#endif
