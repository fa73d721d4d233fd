// Repeatable bytes, and the release stamp in local time.
#include "tests/support/content.h"

namespace support {

// Makes test bytes from a 32-bit generator whose arithmetic wraps, and a fixed local time by way
// of mktime.
std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

time_t ReleaseStampTime() {
    struct tm local = {};
    // Years count from 1900 and months from 0; the -1 below lets mktime work out daylight saving.
    local.tm_year = 92;
    local.tm_mon = 1;
    local.tm_mday = 19;
    local.tm_hour = 1;
    local.tm_min = 1;
    local.tm_isdst = -1;
    return mktime(&local);
}

}  // namespace support
