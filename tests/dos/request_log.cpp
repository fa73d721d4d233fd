// Reading LOGGER's lines: "AAAA BBBB CCCC DDDD [NAME...] [=> ANSWER]".
#include "request_log.h"

#include <sstream>

namespace dos {

// Turns the log text into requests in log order, then narrows them to one program's run by pairing
// each exec with the exit that ends it.
std::vector<Request> ParseRequestLog(const std::string& log) {
    std::vector<Request> requests;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string ax, bx, cx, dx;
        // Blank lines and lines with fewer than four words yield no request.
        if (!(words >> ax >> bx >> cx >> dx)) continue;
        Request request;
        request.ax = static_cast<uint16_t>(std::stoul(ax, nullptr, 16));
        request.bx = static_cast<uint16_t>(std::stoul(bx, nullptr, 16));
        request.cx = static_cast<uint16_t>(std::stoul(cx, nullptr, 16));
        request.dx = static_cast<uint16_t>(std::stoul(dx, nullptr, 16));
        for (std::string word; words >> word;) {
            if (word == "=>") {
                words >> request.answer;
                break;
            }
            request.names.push_back(word);
        }
        requests.push_back(request);
    }
    return requests;
}

std::vector<Request> RequestsOf(const std::vector<Request>& all, const std::string& program) {
    std::vector<Request> own;
    size_t start = 0;
    // With no matching exec, start reaches all.size(), the loop below does not run and the result
    // is empty.
    while (start < all.size() && !(all[start].ax == 0x4B00 && !all[start].names.empty() &&
                                   all[start].names[0].find(program) != std::string::npos))
        ++start;
    int depth = 0;
    for (size_t i = start + 1; i < all.size(); ++i) {
        const Request& request = all[i];
        // Tested before depth changes, so an own exec is kept but the child's exit is not: 4B00,
        // child's 4C00, own 4C00 takes depth to 1, back to 0, then breaks, keeping the first and
        // last.
        if (depth == 0) own.push_back(request);
        if (request.ax == 0x4B00) ++depth;
        if (request.function() == 0x4C) {
            if (depth == 0) break;
            --depth;
        }
    }
    return own;
}

}  // namespace dos
