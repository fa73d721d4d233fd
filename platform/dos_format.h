// Facts of DOS that every side shares: letter case as DOS folds it, the FAT
// date and time words, the attribute bits, little-endian fields and the
// program segment prefix. Freestanding (stdint.h only), so that the core,
// both platforms, the fake platform, the stand-ins and the producer all
// take them from here.
#ifndef ZV_PLATFORM_DOS_FORMAT_H
#define ZV_PLATFORM_DOS_FORMAT_H

#include <stdint.h>

// DOS keeps names in upper case and folds the ASCII letters alone: 0xFF and
// the other bytes above 7Fh are themselves in either case.
static inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The date word of a directory entry: years since 1980 in bits 15-9, the
// month in 8-5, the day in 4-0; the time word: hours in 15-11, minutes in
// 10-5, seconds in two-second steps in 4-0.
static constexpr uint16_t DosDate(uint16_t year, uint16_t month, uint16_t day) {
    return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
}
static constexpr uint16_t DosTime(uint16_t hour, uint16_t minute, uint16_t second) {
    return static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
}
static inline uint16_t DosDateYear(uint16_t date) { return static_cast<uint16_t>(1980 + (date >> 9)); }
static inline uint16_t DosDateMonth(uint16_t date) { return (date >> 5) & 15; }
static inline uint16_t DosDateDay(uint16_t date) { return date & 31; }
static inline uint16_t DosTimeHour(uint16_t time) { return time >> 11; }
static inline uint16_t DosTimeMinute(uint16_t time) { return (time >> 5) & 63; }
static inline uint16_t DosTimeSecond(uint16_t time) { return static_cast<uint16_t>((time & 31) * 2); }

// Attribute bits of a directory entry. A search with kAttributeArchive
// lists the ordinary files, read-only ones included, and leaves hidden and
// system files and directories out.
const uint8_t kAttributeReadOnly = 0x01;
const uint8_t kAttributeHidden = 0x02;
const uint8_t kAttributeSystem = 0x04;
const uint8_t kAttributeDirectory = 0x10;
const uint8_t kAttributeArchive = 0x20;

// Fields of DOS's own records, and of the formats made for it, are
// little-endian whatever the machine. Both widths come back unsigned and
// 32 bits wide, so that a field compares with a size as it stands, with no
// promotion to a signed int in between.
static inline uint32_t LittleEndian16(const uint8_t* at) { return static_cast<uint32_t>(at[0] | at[1] << 8); }
static inline uint32_t LittleEndian32(const uint8_t* at) {
    return LittleEndian16(at) | LittleEndian16(at + 2) << 16;
}

// The program segment prefix, as offsets from its start.
const uint16_t kPspEnvironment = 0x2C;  // segment of the program's environment
const uint16_t kPspFcb1 = 0x5C;         // the two file control blocks a child is given
const uint16_t kPspFcb2 = 0x6C;
const uint16_t kPspTailLength = 0x80;   // length byte of the command tail
const uint16_t kPspTail = 0x81;         // the tail itself, kCommandMax at most, then a CR

// The words of a command tail are runs of bytes above 20h: blanks and
// control characters separate them.
static inline bool IsWordByte(uint8_t c) { return c > 0x20; }

#endif
