// Fixed sizes of the installer's tables and buffers, and the size goals of
// its DOS build. Every table and buffer in the program takes its size from
// here; the release format's offsets are in installer/release_format.h.
#ifndef ZV_PLATFORM_SIZES_H
#define ZV_PLATFORM_SIZES_H

#include <stdint.h>

const int16_t kMemberCount = 12;       // members of the release, and of every table of them

// CRC-32 tables, 1 KiB each, built at start-up: one where memory is short,
// sixteen on a 64-bit host, which takes sixteen bytes a step through them.
#if __SIZEOF_POINTER__ >= 8
const int16_t kCrcTables = 16;
#else
const int16_t kCrcTables = 1;
#endif

// Bytes the check of a release reads at a time: an extraction pass where
// memory is short; on a 64-bit host, which reads into a buffer of its own,
// a quarter of a MiB, which costs about two thirds of the time of 16 KiB
// reads and still stays in the processor's cache for the CRC-32.
#if __SIZEOF_POINTER__ >= 8
const int32_t kCheckPiece = 262144;
#else
const int32_t kCheckPiece = 16384;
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
