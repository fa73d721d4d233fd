// How paths and names are shown in what zv-release says.
#include "tools/release/quote.h"

#include <cstdio>

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Newline is 10, so it takes Letters[3], 'n'. Other control characters get three octal digits even
// when fewer would do, so that a digit after them in the name isn't read as part of the escape.
std::string Escape(unsigned char c) {
    static const char Letters[] = "abtnvfr";  // 7 to 13
    if (c >= 7 && c <= 13) return std::string("\\") + Letters[c - 7];
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
    return octal;
}

}  // namespace

std::string ShowPath(const std::string& path) {
    bool plain = true;
    for (unsigned char c : path) plain = plain && !IsControl(c);
    if (plain) return path;
    std::string shown = "'";
    // True while the text stands inside $'...'. For a, newline, b the loop adds a, then '$' and
    // \n, then '' and b; the last quote closes whichever kind of quoting is open.
    bool escaping = false;
    for (unsigned char c : path) {
        if (IsControl(c)) {
            if (!escaping) shown += "'$'";
            escaping = true;
            shown += Escape(c);
            continue;
        }
        if (escaping) shown += "''";
        escaping = false;
        if (c == '\'')
            shown += "'\\''";
        else
            shown += char(c);
    }
    return shown + "'";
}

std::string ShowName(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        // Works on bytes, not characters: a UTF-8 letter of two bytes shows as two <XX> groups.
        if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            shown += hex;
        }
    }
    return shown;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable, unlike in ShowName.
std::string OneLine(const std::string& text) {
    std::string line;
    for (unsigned char c : text) {
        if (c == '\n') {
            line += ' ';
        } else if (IsControl(c)) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
            line += octal;
        } else {
            line += char(c);
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Only the part after the last slash goes through ShowName; without a slash the whole path does.
std::string ShowFile(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ShowName(path);
    return ShowPath(path.substr(0, slash)) + "/" + ShowName(path.substr(slash + 1));
}
