// Text as the DOS console writes it: each line ended by CR LF.
#ifndef ZV_TESTS_SUPPORT_LINES_H
#define ZV_TESTS_SUPPORT_LINES_H

#include <string>
#include <vector>

namespace support {

inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace support

#endif
