// CRC-32 as zlib computes it (polynomial 04C11DB7 bit-reflected, register
// inverted before and after), with no library behind it.
#ifndef ZV_INSTALLER_CRC_H
#define ZV_INSTALLER_CRC_H

#include <stddef.h>
#include <stdint.h>

// Fills the tables in static storage; once, before the first Crc32.
void BuildCrcTables();

// Continues crc (0 to start) over count bytes: zlib's crc32(crc, bytes, count).
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count);

#endif
