// Code page 437 text on the host's console: a terminal gets it as UTF-8,
// as the installer's own console does it; pipes and files get the bytes.
#ifndef ZV_TOOLS_STANDINS_TERMINAL_H
#define ZV_TOOLS_STANDINS_TERMINAL_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace standins {

// True when fd is a terminal, which then takes UTF-8.
bool IsTerminal(int fd);

// The text as UTF-8, each byte a code page 437 character.
std::string Cp437AsUtf8(const std::string& text);

// UTF-8 back to code page 437, fed in pieces that may split a character:
// a character code page 437 lacks, and a byte that is no UTF-8, become "?".
class Utf8Decoder {
public:
    // Appends the code page 437 bytes of what completes with these bytes.
    void feed(const char* bytes, size_t length, std::string* out);

private:
    uint32_t point_ = 0;
    int missing_ = 0;  // continuation bytes still to come
};

// Writes all of bytes, taking up after short writes; false on a failure.
bool WriteFully(int fd, const std::string& bytes);

enum class Conversion { ToUtf8, FromUtf8 };

// Copies from one descriptor to the other until the end of the input, each
// read passed on at once (never waiting for a line end), converted. False
// when a read or write failed.
bool CopyConverted(int from, int to, Conversion conversion);

}  // namespace standins

#endif
