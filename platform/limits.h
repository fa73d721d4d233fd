// Fixed sizes of the release format and of the installer's buffers.
// Every table and buffer in the program takes its size from here.
#ifndef ZV_PLATFORM_LIMITS_H
#define ZV_PLATFORM_LIMITS_H

#include <stdint.h>

// Release file layout (offsets from the start of the file).
const int32_t kProgramLimit = 27680;   // the installer program must end here
const int32_t kMemberKeyBase = 27680;  // MemberKey(n) is the header byte at base + n
const int32_t kTableKeyOffset = 27744; // 256-byte key run, just before the table
const int32_t kTableOffset = 28000;    // scrambled FileTable
const int16_t kTableSize = 256;        // bytes of the FileTable
const int16_t kHeaderSize = 28256;     // ReleaseHeader: everything up to the members
const int16_t kMemberCount = 12;       // members of the release
const int16_t kTotalLengthField = 0;   // table offset of TotalLength
const int16_t kLengthFields = 160;     // table offset of MemberLength(1)
const int16_t kOffsetFields = 208;     // table offset of MemberOffset(1)
const int32_t kReleaseLimit = 2147483647; // largest release the 32-bit fields describe

// The producer's record, in table bytes that the format leaves free.
const int16_t kRecordMagicField = 4;     // the four bytes "ZVRL"
const int16_t kRecordVersionField = 8;   // 1, 2 or 3
const int16_t kRecordCrcFields = 12;     // CRC-32 of member 1's plain data, then 2 to 12
const int16_t kRecordProgramField = 60;  // the installer program's size (version 2 on)
const int16_t kRecordTableCrcField = 64; // CRC-32 of the other 252 table bytes (version 3)
const int16_t kRecordVersion = 3;        // the version the producer writes

// The producer's signature block, in the fill right before the member keys;
// the installer never reads it. A signed release's program ends before it.
const int32_t kSignatureOffset = 27600;   // kMemberKeyBase - kSignatureBlockSize
const int16_t kSignatureBlockSize = 80;
const int16_t kSignatureMagicField = 0;   // the four bytes "ZVSG"
const int16_t kSignatureKindField = 4;    // "ED", then two zero bytes
const int16_t kSignatureKeyIdField = 8;   // the signing key's 8-byte id
const int16_t kSignatureField = 16;       // the 64-byte Ed25519 signature

// CRC-32 tables, 1 KiB each, built at start-up: one where memory is short,
// sixteen on a 64-bit host, which takes sixteen bytes a step through them.
#if __SIZEOF_POINTER__ >= 8
const int16_t kCrcTables = 16;
#else
const int16_t kCrcTables = 1;
#endif

// Buffers and texts.
const int16_t kChunkSize = 16384;      // bytes moved per extraction pass
const int16_t kArchiveTailMax = 1046;  // tail of an archive searched for its end record:
                                       // the record (22) and a comment of up to 1 KiB
const int16_t kLineMax = 255;          // characters kept of an answer or first line
const int16_t kNameMax = 12;           // DOS name without drive or directory
const int16_t kPathMax = 254;          // full path of a file
const int16_t kCommandMax = 126;       // command tail handed to a child program
const int16_t kEnvValueMax = 254;      // characters kept of an environment value
const int16_t kVerbCount = 16;         // labels to choose from while extracting
const int16_t kNumberTextMax = 12;     // "-2147483648" and its terminator
const int16_t kBuiltLineMax = 80;      // characters of a line put together from pieces
const int16_t kKeptArchiveMax = 99;    // earlier archives kept per name, .Z01 to .Z99
const int32_t kStackSize = 24096;      // stack the DOS program asks for
const int32_t kDosProgramLimit = 15344; // bytes of the DOS program file, header included
const int32_t kDosProgramGoal = 12288;  // the size the DOS program file aims at
const int32_t kSpaceMargin = 65536;    // free space required beyond the release

#endif
