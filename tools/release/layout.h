// The release file layout as the producer sees it: the header buffer, the
// FileTable fields inside it, the keys, and the record kept in the table
// bytes that the installer never reads.
#ifndef ZV_TOOLS_RELEASE_LAYOUT_H
#define ZV_TOOLS_RELEASE_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/limits.h"

using Header = std::array<uint8_t, kHeaderSize>;

// The record the producer leaves in table bytes +4 to +159, so that a
// release can be checked without the files it was made from.
const char RecordMagic[4] = {'Z', 'V', 'R', 'L'};
// Version 1 had no program size; it is still read.
const uint32_t kRecordVersion = 2;
const int kRecordMagicField = 4;    // table offset of the magic
const int kRecordVersionField = 8;  // table offset of the version
const int kRecordCrcFields = 12;    // table offset of CRC-32 of member 1
const int kRecordProgramField = 60; // table offset of the installer's size (version 2)

// The FileTable in plain form. Member n is entry n - 1.
struct Table {
    int32_t totalLength = 0;
    std::array<int32_t, kMemberCount> length{};
    std::array<int32_t, kMemberCount> offset{};
    bool hasRecord = false;         // magic and version found
    std::array<uint32_t, kMemberCount> crc{};
    int32_t programSize = -1;       // the installer's size; -1 where not recorded
};

uint8_t MemberKeyOf(const Header& header, int n);   // n = 1 to 12
Table ReadTable(const Header& header);
// Scrambles or unscrambles member data, which is the same thing; `to` may
// be `from`.
void XorCopy(uint8_t* to, const uint8_t* from, size_t size, uint8_t key);              // unscrambles a copy
void WriteTable(Header& header, const Table& table); // stores it scrambled

// The manifest name of member n, and a name with every byte outside
// printable ASCII shown as <XX>, so that 0xFF cannot pass for a blank.
std::string MemberNameOf(int n);
std::string ShowName(const std::string& name);
std::string MemberLabel(int n);  // "member n NAME", as messages name a member

// What makes the installer refuse the release, one line per fault; empty
// for a release the installer accepts.
std::vector<std::string> LayoutFaults(const Table& table, int64_t fileSize);

#endif
