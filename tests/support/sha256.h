// SHA-256 of a byte string, so that directory snapshots can tell contents
// apart without keeping them.
#ifndef ZV_TESTS_SUPPORT_SHA256_H
#define ZV_TESTS_SUPPORT_SHA256_H

#include <string>

namespace support {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace support

#endif
