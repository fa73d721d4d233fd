// The installer's CRC-32 (installer/crc.cpp), at several times zlib's speed
// on every processor; here its tables are built and its method picked.
#include "tools/release/crc.h"

bool CrcTablesBuilt() {
    static const bool built = (BuildCrcTables(), true);
    return built;
}
