// Release files made in memory for the fake directory: a stand-in program,
// the key stretch, the scrambled FileTable and the scrambled members, laid
// out and encoded by the test oracle (tests/spec/), with helpers that damage
// single table fields afterwards.
#ifndef ZV_TESTS_FAKE_RELEASE_IMAGE_H
#define ZV_TESTS_FAKE_RELEASE_IMAGE_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"

namespace fake {

typedef std::array<Bytes, spec::kMemberCount> Members;

// The size of the stand-in program, and what the record says of it.
const size_t kStandInProgramSize = 15344;

struct ReleaseImage {
    Bytes bytes;

    uint8_t MemberKey(int n) const { return spec::MemberKey(bytes, n); }
    // Table fields as plain values: read through the key run, and written
    // back scrambled, so that a damaged table is still a consistent file.
    int32_t Field(int tableOffset) const { return int32_t(spec::TableField(bytes, tableOffset)); }
    void SetField(int tableOffset, int32_t value) { spec::SetTableField(bytes, tableOffset, uint32_t(value)); }
    int32_t TotalLength() const { return Field(spec::kTotalLengthField); }
    int32_t MemberLength(int n) const { return Field(spec::LengthField(n)); }
    int32_t MemberOffset(int n) const { return Field(spec::OffsetField(n)); }
    void SetTotalLength(int32_t value) { SetField(spec::kTotalLengthField, value); }
    void SetMemberLength(int n, int32_t value) { SetField(spec::LengthField(n), value); }
    void SetMemberOffset(int n, int32_t value) { SetField(spec::OffsetField(n), value); }
    // Cuts or pads the file without touching the table.
    void Resize(size_t size) { bytes.resize(size, 0x55); }

    // The producer's record, as zv-release writes it (the version given),
    // for the members as they stand now; SealTable writes the table CRC
    // again after the table was changed.
    void AddRecord(uint32_t version = spec::kRecordVersion);
    void SealTable() { SetField(spec::kRecordTableCrcField, int32_t(TableCrc())); }
    uint32_t TableCrc() const { return spec::TableCrc(spec::ReadTable(bytes)); }
    // One bit of the file flipped.
    void FlipBit(size_t offset, uint8_t mask = 0x01) { bytes[offset] ^= mask; }
};

// Bytes that differ from member to member and from position to position.
Bytes Pattern(size_t length, uint8_t seed);
// Twelve small members of different lengths and contents.
Members SampleMembers();
// Members that add up to totalMemberBytes, for sizing the release exactly.
Members MembersOfTotal(int32_t totalMemberBytes);
// A program of the given length that starts like a DOS executable.
Bytes StandInProgram(size_t length = kStandInProgramSize);

// Members are stored one after the other from the end of the header on;
// every member key is non-zero, so that a member left scrambled is told
// apart.
ReleaseImage BuildRelease(const Members& members, const Bytes& program = StandInProgram(),
                          uint32_t seed = 1);

}  // namespace fake

#endif
