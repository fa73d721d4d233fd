// File contents and times that several test groups make or expect:
// repeatable bytes, and the release stamp as the host's clock reads it.
#ifndef ZV_TESTS_SUPPORT_CONTENT_H
#define ZV_TESTS_SUPPORT_CONTENT_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace support {

// Bytes of every value from a fixed generator: the same seed gives the same
// bytes, and no compressor shrinks them, so an archiver writes about as much
// as it reads.
std::string Pattern(size_t size, uint32_t seed);

// 19 February 1992, 01:01:00 in local time: the modification time of every
// member the installer or the producer writes.
time_t ReleaseStampTime();

}  // namespace support

#endif
