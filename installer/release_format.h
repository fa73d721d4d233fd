// The release file's layout: where the program must end, where the keys and
// the FileTable lie, the table's fields, the producer's record in the bytes
// the format leaves free and its signature block. The installer reads it,
// the producer writes it. One `const <type> kName = <number>;` a line, so
// that scripts can read the numbers too.
#ifndef ZV_INSTALLER_RELEASE_FORMAT_H
#define ZV_INSTALLER_RELEASE_FORMAT_H

#include <stdint.h>

// Offsets from the start of the file.
const int32_t kProgramLimit = 27680;   // the installer program must end here
const int32_t kMemberKeyBase = 27680;  // MemberKey(n) is the header byte at base + n
const int32_t kTableKeyOffset = 27744; // 256-byte key run, just before the table
const int32_t kTableOffset = 28000;    // scrambled FileTable
const int16_t kTableSize = 256;        // bytes of the FileTable
const int16_t kHeaderSize = 28256;     // ReleaseHeader: everything up to the members
const int32_t kReleaseLimit = 2147483647; // largest release the 32-bit fields describe

// FileTable offsets of its little-endian 32-bit fields.
const int16_t kTotalLengthField = 0;   // TotalLength
const int16_t kLengthFields = 160;     // MemberLength(1), then 2 to 12
const int16_t kOffsetFields = 208;     // MemberOffset(1), then 2 to 12

// The producer's record, in table bytes +4 to +159.
const int16_t kRecordMagicField = 4;     // the magic, RecordMagic
const int16_t kRecordMagicLength = 4;
const int16_t kRecordVersionField = 8;   // kRecordVersionFirst to kRecordVersion
const int16_t kRecordCrcFields = 12;     // CRC-32 of member 1's plain data, then 2 to 12
const int16_t kRecordProgramField = 60;  // the installer program's size
const int16_t kRecordTableCrcField = 64; // CRC-32 of the other 252 table bytes

// Versions: each added a field, and the older ones are still read.
const uint32_t kRecordVersionFirst = 1;    // the magic, the version and the members' CRC-32s
const uint32_t kRecordVersionProgram = 2;  // and the program's size
const uint32_t kRecordVersionTableCrc = 3; // and the table's own CRC-32
const uint32_t kRecordVersion = 3;         // the version the producer writes

const uint8_t RecordMagic[kRecordMagicLength] = {'Z', 'V', 'R', 'L'};

// The producer's signature block, in the fill right before the member keys;
// the installer never reads it. A signed release's program ends before it.
const int32_t kSignatureOffset = 27600;   // kMemberKeyBase - kSignatureBlockSize
const int16_t kSignatureBlockSize = 80;
const int16_t kSignatureMagicField = 0;   // the four bytes "ZVSG"
const int16_t kSignatureKindField = 4;    // "ED", then two zero bytes
const int16_t kSignatureKeyIdField = 8;   // the signing key's 8-byte id
const int16_t kSignatureField = 16;       // the 64-byte Ed25519 signature

#endif
