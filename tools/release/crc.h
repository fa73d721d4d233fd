// CRC-32 as zlib's crc32 computes it, fast enough that checking a release
// costs little more than reading it.
#ifndef ZV_TOOLS_RELEASE_CRC_H
#define ZV_TOOLS_RELEASE_CRC_H

#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over `size` bytes; equal to crc32(crc, data, size).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

#endif
