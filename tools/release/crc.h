// CRC-32 as zlib's crc32 computes it, fast enough that checking a release
// costs little more than reading it: the installer's own Crc32, whose
// tables this program builds before main.
#ifndef ZV_TOOLS_RELEASE_CRC_H
#define ZV_TOOLS_RELEASE_CRC_H

#include "installer/crc.h"

// Builds the tables the first time; every file that includes this header
// calls it before main, so no caller of Crc32 can find them empty.
bool CrcTablesBuilt();
namespace {
const bool CrcTablesReady = CrcTablesBuilt();
}

#endif
