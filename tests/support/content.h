// File contents and times that several test groups make or expect: bytes
// no compressor shrinks, and the release stamp as the host's clock reads it.
#ifndef ZV_TESTS_SUPPORT_CONTENT_H
#define ZV_TESTS_SUPPORT_CONTENT_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace support {

// Bytes from a fixed generator, so that an archiver writes about as much as
// it reads; the same seed gives the same bytes.
std::string Incompressible(size_t size, uint32_t seed = 12345);

// 19 February 1992, 01:01:00 in local time: the modification time of every
// member the installer or the producer writes.
time_t ReleaseStampTime();

}  // namespace support

#endif
