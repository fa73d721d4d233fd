// Encoding and decoding of the FileTable and its record, with the same key
// positions as the installer's own reader.
#include "tools/release/layout.h"

#include <cstdio>
#include <cstring>

#include "messages/messages.h"
#include "platform/dos_format.h"
#include "tools/release/crc.h"
#include "tools/release/quote.h"

namespace {

void PutLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// XOR is its own inverse, so this both scrambles and unscrambles.
void XorTable(uint8_t* table, const Header& header) {
    for (int k = 0; k < kTableSize; ++k) table[k] ^= header[kTableKeyOffset + k];
}

}  // namespace

// Eight bytes at a time: the key is the same for every byte of a member.
void XorCopy(uint8_t* to, const uint8_t* from, size_t size, uint8_t key) {
    // The multiplication repeats the key in all eight bytes without a carry, as it is at most
    // 0xFF: key 0x5A gives 0x5A5A5A5A5A5A5A5A.
    uint64_t wide = 0x0101010101010101ull * key;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // Each word is loaded completely before it is stored, which is what lets `to` equal
        // `from`. memcpy also allows pointers that are not aligned to eight bytes.
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        word ^= wide;
        std::memcpy(to + i, &word, 8);
    }
    // The remaining zero to seven bytes: of 20, two words cover 16 and this loop does the last
    // four.
    for (; i < size; ++i) to[i] = from[i] ^ key;
}

// Members count from 1 and the base is not adjusted for it, so the key of member 1 is the byte at
// kMemberKeyBase + 1.
uint8_t MemberKeyOf(const Header& header, int n) { return header[kMemberKeyBase + n]; }

Table ReadTable(const Header& header) {
    uint8_t plain[kTableSize];
    std::memcpy(plain, header.data() + kTableOffset, kTableSize);
    XorTable(plain, header);

    Table table;
    table.totalLength = int32_t(LittleEndian32(plain + kTotalLengthField));
    for (int i = 0; i < kMemberCount; ++i) {
        table.length[i] = int32_t(LittleEndian32(plain + kLengthFields + 4 * i));
        table.offset[i] = int32_t(LittleEndian32(plain + kOffsetFields + 4 * i));
        table.crc[i] = LittleEndian32(plain + kRecordCrcFields + 4 * i);
    }
    table.version = LittleEndian32(plain + kRecordVersionField);
    const bool magic = table.magic = std::memcmp(plain + kRecordMagicField, RecordMagic, kRecordMagicLength) == 0;
    table.tableCrc = LittleEndian32(plain + kRecordTableCrcField);
    if (table.version == kRecordVersion) {
        table.tableCrcFound = TableCrcOf(plain);
        // Without the magic, only a table CRC that holds tells a damaged
        // record from another producer's bytes.
        table.magicDamaged = !magic && table.tableCrc == table.tableCrcFound;
    }
    table.hasRecord = (magic && table.version >= kRecordVersionFirst && table.version <= kRecordVersion) ||
                      table.magicDamaged;
    if (table.hasRecord && table.version >= kRecordVersionProgram)
        table.programSize = int32_t(LittleEndian32(plain + kRecordProgramField));
    return table;
}

uint32_t TableCrcOf(const uint8_t* plain) {
    const int afterMagic = kRecordMagicField + kRecordMagicLength, afterCrc = kRecordTableCrcField + 4;
    uint32_t crc = Crc32(0, plain, kRecordMagicField);
    crc = Crc32(crc, RecordMagic, kRecordMagicLength);
    crc = Crc32(crc, plain + afterMagic, kRecordTableCrcField - afterMagic);
    return Crc32(crc, plain + afterCrc, kTableSize - afterCrc);
}

// The table bytes the record does not use stay zero before scrambling, so
// they carry nothing but the key run.
void WriteTable(Header& header, const Table& table) {
    uint8_t plain[kTableSize] = {};
    PutLe32(plain + kTotalLengthField, uint32_t(table.totalLength));
    std::memcpy(plain + kRecordMagicField, RecordMagic, kRecordMagicLength);
    PutLe32(plain + kRecordVersionField, kRecordVersion);
    PutLe32(plain + kRecordProgramField, uint32_t(table.programSize));
    for (int i = 0; i < kMemberCount; ++i) {
        PutLe32(plain + kRecordCrcFields + 4 * i, table.crc[i]);
        PutLe32(plain + kLengthFields + 4 * i, uint32_t(table.length[i]));
        PutLe32(plain + kOffsetFields + 4 * i, uint32_t(table.offset[i]));
    }
    PutLe32(plain + kRecordTableCrcField, TableCrcOf(plain));
    XorTable(plain, header);
    std::memcpy(header.data() + kTableOffset, plain, kTableSize);
}

std::string MemberNameOf(int n) { return ReleaseManifest[n - 1]; }

std::string MemberLabel(int n) {
    return "member " + std::to_string(n) + " " + ShowName(MemberNameOf(n));
}

bool MemberLiesInside(const Table& table, int n, int64_t fileSize) {
    int64_t offset = table.offset[n - 1], length = table.length[n - 1];
    return length >= 0 && offset >= kHeaderSize && offset + length <= fileSize;
}

std::vector<Fault> LayoutFaults(const Table& table, int64_t fileSize) {
    std::vector<Fault> faults;
    if (table.totalLength != fileSize)
        faults.push_back({FaultCode::TotalLengthNotTheSize, "TotalLength is " + std::to_string(table.totalLength) +
                                                                " but the file has " + std::to_string(fileSize) +
                                                                " bytes"});
    for (int n = 1; n <= kMemberCount; ++n)
        if (!MemberLiesInside(table, n, fileSize))
            faults.push_back({FaultCode::MemberOutsideTheFile,
                              MemberLabel(n) + ": " + std::to_string(table.length[n - 1]) + " bytes at " +
                                  std::to_string(table.offset[n - 1]) + " lie outside the member area " +
                                  std::to_string(kHeaderSize) + " to " + std::to_string(fileSize)});
    return faults;
}

// The installer refuses each of these before it reads a member.
std::vector<Fault> RecordFaults(const Table& table) {
    std::vector<Fault> faults;
    char line[120];
    if (table.magicDamaged)
        faults.push_back(
            {FaultCode::RecordMagicDamaged, "the record's magic is damaged; its table CRC-32 still holds"});
    if (table.magic && !table.hasRecord)
        faults.push_back({FaultCode::RecordVersionUnknown, "the record has version " +
                                                               std::to_string(table.version) + ", not 1 to " +
                                                               std::to_string(kRecordVersion)});
    if (table.hasRecord && table.version < kRecordVersionTableCrc && table.tableCrc != 0)
        faults.push_back({FaultCode::TableCrcInAnOlderRecord, "the record says version " +
                                                                  std::to_string(table.version) +
                                                                  ", which has no table CRC-32, but holds one"});
    if (table.hasRecord && table.version == kRecordVersion && table.tableCrc != table.tableCrcFound) {
        std::snprintf(line, sizeof line, "the table's CRC-32 is %08x, the record says %08x",
                      unsigned(table.tableCrcFound), unsigned(table.tableCrc));
        faults.push_back({FaultCode::TableCrcDiffers, line});
    }
    return faults;
}
