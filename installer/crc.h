// CRC-32 as zlib computes it (polynomial 04C11DB7 bit-reflected, register
// inverted before and after), with no library behind it.
#ifndef ZV_INSTALLER_CRC_H
#define ZV_INSTALLER_CRC_H

#include <stddef.h>
#include <stdint.h>

// The ways Crc32 can take, slowest first; all give the same result.
// CrcPortable is the tables (on a 64-bit host with the reduction of long
// stretches by a sparse multiple of the polynomial); the others fold with
// x86-64 carry-less multiplication, 128 or 256 bits at a time.
enum CrcMethod { CrcPortable, CrcFolding128, CrcFolding256 };

// Fills the tables in static storage and picks the fastest method this
// processor has; the first call does it, later ones change nothing.
void BuildCrcTables();

// Makes Crc32 take method from now on; false, and nothing changed, when
// this processor lacks it. The tests force each method through here.
bool UseCrcMethod(CrcMethod method);
CrcMethod CrcMethodInUse();

// For the tests: the processor counts as lacking every method above
// highest, and the fastest it then has is picked anew (CrcFolding256 gives
// back all it has), so that the pick for another processor can be seen.
void LimitCrcMethods(CrcMethod highest);

// For the tests: the way the last call of Crc32 took the bulk of its bytes
// (the tables take the rest in every way), so that a stretch sent down a
// slower way, which gives the same CRC-32, is seen all the same.
enum CrcPath { CrcPathTables, CrcPathSparse, CrcPathFold128, CrcPathFold256 };
CrcPath LastCrcPath();

// Continues crc (0 to start) over count bytes: zlib's crc32(crc, bytes, count).
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count);

// The CRC-32 of count bytes had each of them been XORed with key, from crc,
// the CRC-32 of the bytes as they are. CRC-32 is linear, so the difference
// is the CRC register of a run of count key bytes alone: a scrambled member
// is checked without being unscrambled first.
uint32_t Crc32WithKey(uint32_t crc, uint8_t key, uint32_t count);

#endif
