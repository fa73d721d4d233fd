// The release file as docs/release-format.md lays it out, under the names
// it uses. Tests check the installer and the producer against these, never
// against the core's own constants, so that a changed constant shows as a
// failing test. The only home of the format's numbers among the tests: the
// names check refuses them written out anywhere else under tests/.
#ifndef ZV_TESTS_SPEC_LAYOUT_H
#define ZV_TESTS_SPEC_LAYOUT_H

#include <cstdint>

namespace spec {

// ---- The header, in offsets from the start of the file ----------------------
const int32_t kProgramLimit = 27680;   // the installer program ends at or before this
const int32_t kMemberKeyBase = 27680;  // MemberKey(n) is the header byte at 27680 + n
const int32_t kTableKeyOffset = 27744; // the key run: 256 bytes, right before the table
const int32_t kTableOffset = 28000;    // the scrambled FileTable
const int32_t kTableSize = 256;
const int32_t kHeaderSize = 28256;     // the ReleaseHeader, read in one request; members from here
const int kMemberCount = 12;

// ---- FileTable offsets of its little-endian 32-bit fields ----------------------
const int kTotalLengthField = 0;
inline int LengthField(int n) { return 160 + 4 * (n - 1); }  // MemberLength(n)
inline int OffsetField(int n) { return 208 + 4 * (n - 1); }  // MemberOffset(n)

// ---- The producer's record, in the table bytes +4 to +159 -------------------------
const int kRecordMagicField = 4;
const char RecordMagic[] = "ZVRL";        // its four bytes, without the terminator
const uint32_t kRecordMagicWord = 0x4C52565A;  // the same four bytes read as a field
const int kRecordVersionField = 8;
inline int RecordCrcField(int n) { return 12 + 4 * (n - 1); }  // CRC-32 of member n's plain data
const int kRecordProgramField = 60;       // the installer program's size (version 2 on)
const int kRecordTableCrcField = 64;      // CRC-32 of the other 252 table bytes (version 3)
const uint32_t kRecordVersion = 3;        // what pack writes

// ---- The signature block, in the fill right before the member keys ---------------
const int32_t kSignatureOffset = 27600;   // 80 bytes, ending where the member keys begin
const int32_t kSignatureBlockSize = 80;
const char SignatureMagic[] = "ZVSG";      // at +0, then the kind "ED" and two zero bytes at +4
const int kSignatureKindField = 4;
const int kSignatureKeyIdField = 8;        // the signing key's id, as in its key files
const int kSignatureField = 16;            // the 64-byte Ed25519 signature

// ---- Sizes the format sets --------------------------------------------------------
const int64_t kReleaseLimit = 2147483647;  // the largest release the 32-bit fields describe
const int64_t kSpaceMargin = 65536;        // free space asked for beyond the release
const int32_t kChunkSize = 16384;          // the most a member's pass reads and writes

// Every member's date and time: 19 February 1992, 01:01:00.
const uint16_t kStampDate = 0x1853;
const uint16_t kStampTime = 0x0820;

}  // namespace spec

#endif
