// The release file layout as the producer sees it: the header buffer, the
// FileTable fields inside it, the keys, and the record kept in the table
// bytes that the format leaves free.
#ifndef ZV_TOOLS_RELEASE_LAYOUT_H
#define ZV_TOOLS_RELEASE_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "installer/release_format.h"
#include "platform/sizes.h"
#include "tools/release/fault.h"

using Header = std::array<uint8_t, kHeaderSize>;

// The FileTable in plain form, with the record the producer leaves in it so
// that a release can be checked without the files it was made from (its
// fields and versions are in installer/release_format.h). Member n is
// entry n - 1.
struct Table {
    int32_t totalLength = 0;
    std::array<int32_t, kMemberCount> length{};
    std::array<int32_t, kMemberCount> offset{};
    bool hasRecord = false;         // a record of a known version, its CRCs usable
    bool magic = false;             // the magic as written
    uint32_t version = 0;           // the record's version field, whatever it holds
    bool magicDamaged = false;      // a version 3 record whose magic alone differs
    uint32_t tableCrc = 0;          // what the record says of the table (zero before version 3)
    uint32_t tableCrcFound = 0;     // and what the table's bytes give
    std::array<uint32_t, kMemberCount> crc{};
    int32_t programSize = -1;       // the installer's size; -1 where not recorded
};

uint8_t MemberKeyOf(const Header& header, int n);   // n = 1 to 12
Table ReadTable(const Header& header);
// Scrambles or unscrambles member data, which is the same thing; `to` may
// be `from`.
void XorCopy(uint8_t* to, const uint8_t* from, size_t size, uint8_t key);              // unscrambles a copy
void WriteTable(Header& header, const Table& table); // stores it scrambled

// The manifest name of member n.
std::string MemberNameOf(int n);
std::string MemberLabel(int n);  // "member n NAME", as messages name a member

// Whether member n's bytes lie in the member area of a file of fileSize
// bytes, between the header's end and the file's end.
bool MemberLiesInside(const Table& table, int n, int64_t fileSize);

// What makes the installer refuse the release before it reads a member,
// one line per fault; empty for a release the installer reads on.
std::vector<Fault> LayoutFaults(const Table& table, int64_t fileSize);
std::vector<Fault> RecordFaults(const Table& table);

// The CRC-32 of a plain table without its own CRC field, the magic taken
// as written: what version 3 records at kRecordTableCrcField.
uint32_t TableCrcOf(const uint8_t* plain);

#endif
