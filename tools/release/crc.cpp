// The installer's CRC-32 (installer/crc.cpp) folds 16-byte blocks with
// carry-less multiplication where the processor has it, at several times
// zlib's speed; here its tables are built, and runs of one byte are
// reckoned with zlib's combination of CRCs.
#include "tools/release/crc.h"

#include <zlib.h>

bool CrcTablesBuilt() {
    static const bool built = (BuildCrcTables(), true);
    return built;
}

uint32_t Crc32OfRun(uint8_t byte, int64_t length) {
    uint32_t result = 0, block = uint32_t(crc32(0, &byte, 1));
    for (int64_t blockLength = 1; length > 0; length >>= 1, blockLength *= 2) {
        if (length & 1) result = uint32_t(crc32_combine(result, block, z_off_t(blockLength)));
        block = uint32_t(crc32_combine(block, block, z_off_t(blockLength)));
    }
    return result;
}
