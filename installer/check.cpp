// The record says what the producer wrote: a member whose CRC-32 differs,
// or a table whose own CRC-32 differs, is damage that happened since, and
// would otherwise be installed as a success.
#include "installer/check.h"

#include "installer/crc.h"
#include "installer/release.h"

// The CRC-32 of the plain table without its own CRC field, with the magic
// taken as written, so that a record whose magic alone was damaged still
// shows as one.
static uint32_t TableCrc() {
    const uint8_t* table = ReleaseHeader + kTableOffset;
    const int16_t afterMagic = kRecordMagicField + kRecordMagicLength, afterCrc = kRecordTableCrcField + 4;
    uint32_t crc = Crc32(0, table, kRecordMagicField);
    crc = Crc32(crc, RecordMagic, kRecordMagicLength);
    crc = Crc32(crc, table + afterMagic, kRecordTableCrcField - afterMagic);
    return Crc32(crc, table + afterCrc, kTableSize - afterCrc);
}

// Reads member n once, in pieces of kCheckPiece (the extraction's passes
// where memory is short), and takes the CRC-32 of its bytes as they lie,
// scrambled; the run of its key corrects that to the CRC-32 of the plain
// bytes, so nothing is unscrambled. A member that cannot be read whole
// stops at its first short piece; an empty one is one read of nothing.
static bool MemberMatchesCrc(Handle release, int16_t n, uint32_t expected) {
    SeekHandle(release, MemberOffset(n));
    const int32_t length = MemberLength(n);
    int32_t remaining = length;
    uint32_t crc = 0;
    TransferBuffer buffer;
    do {
        const int32_t count = remaining > kCheckPiece ? kCheckPiece : remaining;
        const uint8_t* piece = ReadPiece(release, count, buffer.bytes());
        if (piece == nullptr) return false;
        crc = Crc32(crc, piece, static_cast<size_t>(count));
        remaining -= count;
    } while (remaining != 0);
    return Crc32WithKey(crc, MemberKey(n), static_cast<uint32_t>(length)) == expected;
}

bool ReleaseMatchesRecord(Handle release) {
    const bool magic = __builtin_memcmp(ReleaseHeader + kTableOffset + kRecordMagicField, RecordMagic, kRecordMagicLength) == 0;
    const uint32_t version = TableWord(kRecordVersionField);
    const bool current = version == kRecordVersion;
    if (!magic && !current) return true;  // another producer's table
    BuildCrcTables();
    if (current) {
        bool tableSound = TableCrc() == TableWord(kRecordTableCrcField);
        // Without the magic, only a table CRC that holds tells a record
        // whose magic alone was damaged from another producer's bytes.
        if (!magic) return !tableSound;
        if (!tableSound) return false;
    } else if (version < kRecordVersionFirst || version >= kRecordVersionTableCrc ||
               TableWord(kRecordTableCrcField) != 0) {
        // Versions before the table CRC carry none, so only their members
        // can be checked, and left its field zero: a CRC there is a current
        // record whose version was damaged, as is any other version.
        return false;
    }
    for (int16_t n = 1; n <= kMemberCount; ++n)
        if (!MemberMatchesCrc(release, n, TableWord(kRecordCrcFields + 4 * (n - 1)))) return false;
    return true;
}
