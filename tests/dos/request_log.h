// The request log of LOGGER, read back: one request per line, and the
// installer's own requests picked out of what every program asked.
#ifndef ZV_TESTS_DOS_REQUEST_LOG_H
#define ZV_TESTS_DOS_REQUEST_LOG_H

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

struct Request {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::vector<std::string> names;  // what DS:DX (and for 56h ES:DI) named
    std::string answer;              // "E05", "C03", "S", or empty: passed to DOS
    uint8_t function() const { return static_cast<uint8_t>(ax >> 8); }
};

std::vector<Request> ParseRequestLog(const std::string& log);

// The requests of the program that the first exec of program started, up
// to its exit, without those of its own children.
std::vector<Request> RequestsOf(const std::vector<Request>& all, const std::string& program);

}  // namespace dos

#endif
