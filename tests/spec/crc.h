// The reference CRC-32 of the tests: zlib's polynomial and conventions, bit
// by bit, slow and plain, so that it cannot share a fault with the tables
// and the folding of the installer's own.
#ifndef ZV_TESTS_SPEC_CRC_H
#define ZV_TESTS_SPEC_CRC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spec {

// Continues crc (0 to start) over count bytes, as zlib's crc32 does.
inline uint32_t ReferenceCrc32(const void* bytes, size_t count, uint32_t crc = 0) {
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= at[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
inline uint32_t ReferenceCrc32(const std::string& bytes) { return ReferenceCrc32(bytes.data(), bytes.size()); }
inline uint32_t ReferenceCrc32(const std::vector<uint8_t>& bytes) {
    return ReferenceCrc32(bytes.data(), bytes.size());
}

}  // namespace spec

#endif
