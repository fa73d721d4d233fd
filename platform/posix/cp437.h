// Code page 437 and Unicode: the one table, for the installer's console
// and for the stand-ins and the demos, which show code page 437 text on a
// UTF-8 terminal. Bytes below 80h are ASCII and stand for themselves,
// control bytes included, since a terminal takes them as controls.
#ifndef ZV_PLATFORM_POSIX_CP437_H
#define ZV_PLATFORM_POSIX_CP437_H

#include <stddef.h>
#include <stdint.h>

// The longest UTF-8 form of a code page 437 character.
const size_t kCp437Utf8Max = 3;

// Writes the UTF-8 form of byte into out and gives its length (1 to 3):
// 0xE1 is U+00DF, the sharp s; 0xFF is U+00A0, the no-break space, as
// blank as on a PC; 0xC4 is U+2500, a box line.
size_t Cp437ToUtf8(unsigned char byte, char out[kCp437Utf8Max]);

// The code page 437 byte of a Unicode code point, or -1 when it has none.
int16_t Cp437FromUnicode(uint32_t point);

#endif
