// Code page 437 text for a terminal, in both directions.
#include "tools/standins/terminal.h"

#include <errno.h>
#include <unistd.h>

#include "platform/posix/cp437.h"

namespace standins {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

// Cp437ToUtf8 fills the small buffer and returns the length used; the call finishes before append
// reads the buffer.
std::string Cp437AsUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char character[kCp437Utf8Max];
    for (char byte : text) out.append(character, Cp437ToUtf8(static_cast<unsigned char>(byte), character));
    return out;
}

bool WriteFully(int fd, const std::string& bytes) {
    // Empty input skips the loop and counts as success.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure too, or the loop could spin forever.
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

void Utf8Decoder::feed(const char* bytes, size_t length, std::string* out) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        // Each continuation byte adds six bits: C3 leaves 3 in point_, then A9 gives 3 << 6 | 0x29
        // = 0xE9.
        if (missing_ > 0 && (byte & 0xC0) == 0x80) {
            point_ = point_ << 6 | (byte & 0x3F);
            if (--missing_ == 0) {
                int16_t character = Cp437FromUnicode(point_);
                out->push_back(character < 0 ? '?' : static_cast<char>(character));
            }
            continue;
        }
        if (missing_ > 0) out->push_back('?');  // a character cut short
        // The byte that cut the character short is still judged on its own: C3 41 gives "?A".
        missing_ = 0;
        if (byte < 0x80) {
            out->push_back(static_cast<char>(byte));
        } else if ((byte & 0xE0) == 0xC0) {
            point_ = byte & 0x1F;
            missing_ = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            point_ = byte & 0x0F;
            missing_ = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            point_ = byte & 0x07;
            missing_ = 3;
        } else {
            // A continuation byte with no lead, or F8 and above.
            out->push_back('?');
        }
    }
}

bool CopyConverted(int from, int to, Conversion conversion) {
    // Lives outside the loop because a read may end inside a character, whose remaining bytes come
    // with the next.
    Utf8Decoder decoder;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        std::string out;
        if (conversion == Conversion::ToUtf8)
            out = Cp437AsUtf8(std::string(buffer, static_cast<size_t>(got)));
        else
            decoder.feed(buffer, static_cast<size_t>(got), &out);
        // Empty when the read held only part of a character; nothing is written then.
        if (!WriteFully(to, out)) return false;
    }
}

}  // namespace standins
