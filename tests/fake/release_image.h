// Release files made in memory for the fake directory: a stand-in program,
// the key stretch, the scrambled FileTable and the scrambled members, with
// helpers that damage single table fields afterwards.
#ifndef ZV_TESTS_FAKE_RELEASE_IMAGE_H
#define ZV_TESTS_FAKE_RELEASE_IMAGE_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace fake {

// The layout written out here, so that the tests check the core's
// constants rather than reuse them.
const int32_t kProgramLimit = 27680;
const int32_t kMemberKeyBase = 27680;   // MemberKey(n) at base + n
const int32_t kTableKeyRun = 27744;     // 256 bytes, table byte k XOR run byte k
const int32_t kTableStart = 28000;
const int32_t kMembersStart = 28256;
const int32_t kLengthField = 160;       // table offset of MemberLength(1)
const int32_t kOffsetField = 208;       // table offset of MemberOffset(1)

typedef std::array<Bytes, 12> Members;

struct ReleaseImage {
    Bytes bytes;

    uint8_t MemberKey(int n) const { return bytes[kMemberKeyBase + n]; }
    // Table fields as plain values: read through the key run, and written
    // back scrambled, so that a damaged table is still a consistent file.
    int32_t Field(int tableOffset) const;
    void SetField(int tableOffset, int32_t value);
    int32_t TotalLength() const { return Field(0); }
    int32_t MemberLength(int n) const { return Field(kLengthField + 4 * (n - 1)); }
    int32_t MemberOffset(int n) const { return Field(kOffsetField + 4 * (n - 1)); }
    void SetTotalLength(int32_t value) { SetField(0, value); }
    void SetMemberLength(int n, int32_t value) { SetField(kLengthField + 4 * (n - 1), value); }
    void SetMemberOffset(int n, int32_t value) { SetField(kOffsetField + 4 * (n - 1), value); }
    // Cuts or pads the file without touching the table.
    void Resize(size_t size) { bytes.resize(size, 0x55); }

    // The producer's record, as zv-release writes it: "ZVRL" at +4, the
    // version at +8, the members' CRC-32s from +12, the program's size at
    // +60 and, from version 3 on, the CRC-32 of the other 252 table bytes
    // at +64. AddRecord writes it for the members as they stand now;
    // SealTable writes the table CRC again after the table was changed.
    void AddRecord(uint32_t version = 3);
    void SealTable();
    uint32_t TableCrc() const;  // of the plain table, magic taken as "ZVRL"
    // One bit of the file flipped.
    void FlipBit(size_t offset, uint8_t mask = 0x01) { bytes[offset] ^= mask; }
};
const int32_t kRecordCrcField = 12;     // table offset of member 1's CRC-32
const int32_t kTableCrcField = 64;      // table offset of the table's CRC-32

// Bytes that differ from member to member and from position to position.
Bytes Pattern(size_t length, uint8_t seed);
// Twelve small members of different lengths and contents.
Members SampleMembers();
// Members that add up to totalMemberBytes, for sizing the release exactly.
Members MembersOfTotal(int32_t totalMemberBytes);
// A program of the given length that starts like a DOS executable.
Bytes StandInProgram(size_t length = 15344);

// Members are stored one after the other from 28,256 on; every member key
// is non-zero, so that a member left scrambled is told apart.
ReleaseImage BuildRelease(const Members& members, const Bytes& program = StandInProgram(),
                          uint32_t seed = 1);

// The twelve names of the release, member n at n - 1.
extern const std::array<std::string, 12> MemberNames;

}  // namespace fake

#endif
