// CRC-32 as zlib's crc32 computes it, fast enough that checking a release
// costs little more than reading it: the installer's own Crc32, whose
// tables this program builds before main.
#ifndef ZV_TOOLS_RELEASE_CRC_H
#define ZV_TOOLS_RELEASE_CRC_H

#include <cstddef>
#include <cstdint>

#include "installer/crc.h"

// Builds the tables the first time; every file that includes this header
// calls it before main, so no caller of Crc32 can find them empty.
bool CrcTablesBuilt();
namespace {
const bool CrcTablesReady = CrcTablesBuilt();
}

// The CRC-32 of `length` copies of `byte`, in O(log length) steps. CRC-32
// is linear: for messages a and b of one length, crc(a ^ b) = crc(a) ^
// crc(b) ^ crc(zeros), which lets a scrambled member be checked without
// unscrambling it first.
uint32_t Crc32OfRun(uint8_t byte, int64_t length);

#endif
