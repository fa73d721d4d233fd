// The FileTable read and written over a release's bytes, through the key run
// as docs/release-format.md describes it: the one plain-table codec of the
// tests. Release bytes are a std::string or a vector (or array) of bytes
// holding at least the header; a shorter one throws std::out_of_range.
#ifndef ZV_TESTS_SPEC_TABLE_H
#define ZV_TESTS_SPEC_TABLE_H

#include <array>
#include <cstdint>

#include "tests/spec/crc.h"
#include "tests/spec/layout.h"

namespace spec {

typedef std::array<uint8_t, kTableSize> PlainTable;

// A little-endian 32-bit field of a plain table.
inline uint32_t Field(const PlainTable& table, int offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | table.at(size_t(offset + i));
    return value;
}
inline void SetField(PlainTable& table, int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) table.at(size_t(offset + i)) = uint8_t(value >> (8 * i));
}

// Table byte k is the file's byte at kTableOffset + k XOR key run byte k.
template <class Bytes>
PlainTable ReadTable(const Bytes& release) {
    PlainTable table;
    for (int k = 0; k < kTableSize; ++k)
        table[size_t(k)] = uint8_t(release.at(size_t(kTableOffset + k)) ^ release.at(size_t(kTableKeyOffset + k)));
    return table;
}
template <class Bytes>
void WriteTable(Bytes& release, const PlainTable& table) {
    for (int k = 0; k < kTableSize; ++k)
        release.at(size_t(kTableOffset + k)) = typename Bytes::value_type(
            table[size_t(k)] ^ uint8_t(release.at(size_t(kTableKeyOffset + k))));
}

// One field of a release's table, read or written through the key run, so
// that a changed field still leaves a consistent file.
template <class Bytes>
uint32_t TableField(const Bytes& release, int offset) {
    return Field(ReadTable(release), offset);
}
template <class Bytes>
void SetTableField(Bytes& release, int offset, uint32_t value) {
    PlainTable table = ReadTable(release);
    SetField(table, offset, value);
    WriteTable(release, table);
}

template <class Bytes>
uint8_t MemberKey(const Bytes& release, int n) {
    return uint8_t(release.at(size_t(kMemberKeyBase + n)));
}

// A release without the producer's record, as another producer's would be:
// without the magic and the version the record is no record, and what its
// CRC fields hold is no CRC-32 of the members (here each one inverted).
template <class Bytes>
Bytes WithoutRecord(Bytes release) {
    PlainTable table = ReadTable(release);
    SetField(table, kRecordMagicField, 0);
    SetField(table, kRecordVersionField, 0);
    for (int n = 1; n <= kMemberCount; ++n) SetField(table, RecordCrcField(n), ~Field(table, RecordCrcField(n)));
    WriteTable(release, table);
    return release;
}

// The CRC-32 a version 3 record holds of its table: the plain table without
// its own CRC field, the magic taken as RecordMagic whatever it holds.
inline uint32_t TableCrc(PlainTable table) {
    for (int i = 0; i < 4; ++i) table[size_t(kRecordMagicField + i)] = uint8_t(RecordMagic[i]);
    uint32_t crc = ReferenceCrc32(table.data(), size_t(kRecordTableCrcField));
    const size_t after = size_t(kRecordTableCrcField + 4);
    return ReferenceCrc32(table.data() + after, table.size() - after, crc);
}

}  // namespace spec

#endif
