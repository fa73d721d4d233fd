// The release file as the installer reads it: one header buffer holding the
// program, the key bytes and the FileTable, and the fields of that table.
#ifndef ZV_INSTALLER_RELEASE_H
#define ZV_INSTALLER_RELEASE_H

#include <stdint.h>

#include "installer/release_format.h"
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

#endif
