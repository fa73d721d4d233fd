// The names, texts and offsets the tests expect of the installer and its
// release file, written out here once and on their own: a test compares
// the installer with these, never with the installer's own tables, so
// that a changed table shows as a failing test.
#ifndef ZV_TESTS_SPEC_SPEC_H
#define ZV_TESTS_SPEC_SPEC_H

#include <cstdint>
#include <string>
#include <vector>

namespace spec {

// ---- Names -----------------------------------------------------------------

inline const char ReleaseName[] = "ZV-1057B.EXE";

// The twelve members in manifest order; four hold the byte 0xFF.
inline const std::vector<std::string> MemberNames = {
    "ZV.EXE",       "ZVUTIL.EXE",   "ZV01\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
    "MCFILES.ZIP",  "MCFILES.LST",  "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",    "ZVHELP.TXT",
};

// The old program files an upgrade removes before extraction.
inline const std::vector<std::string> OldProgramFiles = {
    "ZV.EXE",       "ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE",   "ZVEDIT.OVR",   "ZVUTIL.EXE",
    "ZV00\xFF.131", "ZV01\xFF.131", "ZV02\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
};

// The old database and index files deleted at the end, after the release.
inline const std::vector<std::string> ObsoleteDataFiles = {
    "DATABASE.DAT", "DATABASE.IX", "ZVNODEL.DAT", "ZVNODEL.IX", "ZVQUEUE.DAT", "ZVQUEUE.IX",
};

// ---- Texts -----------------------------------------------------------------

inline const char Banner[] =
    "Zelvane Installation / \xE1" "1057 Single-line / (C) Copyright 1988-1992 Zelvane Software";

// The sixteen labels in front of a member's name, 19 bytes each.
inline const std::vector<std::string> Labels = {
    ".......Extracting: ", "........Unpacking: ", ".........Decoding: ", "....De-Tarnoizing: ",
    "........Unstoring: ", "..........Melting: ", "......De-unifying: ", "...De-magnetizing: ",
    "... Re-polarizing: ", "...De-entropizing: ", "..Re-establishing: ", "......Introducing: ",
    ".......Presenting: ", "...Now giving you: ", ".........Un-doing: ", "...Learning about: ",
};

// ---- The release file --------------------------------------------------------

const int32_t kMemberKeyOffset = 27680;  // member n's key byte at 27680 + n
const int32_t kTableKeyOffset = 27744;   // the 256-byte key run of the FileTable
const int32_t kTableOffset = 28000;      // the scrambled FileTable
const int32_t kHeaderSize = 28256;       // read in one request
// Offsets inside the FileTable of its little-endian 32-bit fields.
const int kTotalLengthField = 0;
inline int LengthField(int n) { return 160 + 4 * (n - 1); }
inline int OffsetField(int n) { return 208 + 4 * (n - 1); }

const int32_t kChunkSize = 16384;  // the most a member's pass reads and writes

// Every member's date and time: 19 February 1992, 01:01:00.
const uint16_t kStampDate = 0x1853;
const uint16_t kStampTime = 0x0820;

// ---- Limits ------------------------------------------------------------------

const size_t kEnvValueMax = 254;  // the longest COMSPEC taken; a longer one counts as absent

}  // namespace spec

#endif
