// DOS name rules: case folding, the 8.3 shape and wildcard matching.
#include "tools/standins/dos_names.h"

#include <cstring>

#include "platform/dos_format.h"

namespace standins {
namespace {

const size_t kNameLength = 8;
const size_t kExtensionLength = 3;

// The eleven positions of a directory entry's name, blanks padding both parts.
struct Fields {
    char bytes[kNameLength + kExtensionLength];
};

// Fills one part from the start of text, stopping at a dot or the end of
// text; returns where the part ended in text.
size_t FillPart(const std::string& text, char* part, size_t length) {
    std::memset(part, ' ', length);
    size_t used = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] == '*') {
            for (; used < length; ++used) part[used] = '?';
            continue;  // the rest of the part is ignored, as DOS ignores it
        }
        if (used < length) part[used++] = AsciiUpper(text[i]);
    }
    return i;
}

Fields FieldsOf(const std::string& text) {
    Fields fields;
    size_t end = FillPart(text, fields.bytes, kNameLength);
    std::string extension = end < text.size() ? text.substr(end + 1) : std::string();
    FillPart(extension, fields.bytes + kNameLength, kExtensionLength);
    return fields;
}

bool IsNameCharacter(unsigned char c) {
    return c > 0x20 && c != 0x7F && std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool IsShortName(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > kNameLength || extension.size() > kExtensionLength) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (unsigned char c : base + extension)
        if (!IsNameCharacter(c)) return false;
    return true;
}

bool MatchesDosSpec(const std::string& spec, const std::string& name) {
    if (!IsShortName(name)) return false;
    Fields wanted = FieldsOf(spec);
    Fields actual = FieldsOf(name);
    for (size_t i = 0; i < sizeof wanted.bytes; ++i)
        if (wanted.bytes[i] != '?' && wanted.bytes[i] != actual.bytes[i]) return false;
    return true;
}

}  // namespace standins
