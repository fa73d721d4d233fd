// The CRC-32 methods in memory against zlib's crc32: each method forced in
// turn, in pieces of 16 KiB (the DOS program's passes) and of 1 MiB, over a
// buffer that stays in the second-level cache and over one of 256 MiB that
// does not. The methods and zlib take turns, seven rounds, and each line
// gives the median and the range in GB/s.
//
//   crc [ROUNDS]   prints "METHOD PIECE BUFFER MEDIAN MIN MAX" lines
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/crc.h"

namespace {

struct Way {
    const char* name;
    bool zlib;
    CrcMethod method;
};

double Seconds(const Way& way, const uint8_t* data, size_t span, size_t piece, size_t total, uint32_t* sink) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t crc = 0;
    size_t at = 0;
    for (size_t done = 0; done < total; done += piece) {
        crc = way.zlib ? uint32_t(crc32(crc, data + at, uInt(piece))) : Crc32(crc, data + at, piece);
        at = at + 2 * piece > span ? 0 : at + piece;
    }
    *sink ^= crc;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    BuildCrcTables();
    const CrcMethod picked = CrcMethodInUse();
    std::printf("# picked at start: %s\n", picked == CrcFolding256   ? "folding256"
                                           : picked == CrcFolding128 ? "folding128"
                                                                     : "portable");
    if (rounds < 1) return 0;
    std::vector<Way> ways = {{"zlib", true, CrcPortable}, {"portable", false, CrcPortable}};
    if (UseCrcMethod(CrcFolding128)) ways.push_back({"folding128", false, CrcFolding128});
    if (UseCrcMethod(CrcFolding256)) ways.push_back({"folding256", false, CrcFolding256});
    std::vector<uint8_t> data(size_t(256) << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 2654435761u) >> 13);
    uint32_t sink = 0;
    for (size_t piece : {size_t(16) << 10, size_t(1) << 20}) {
        for (size_t span : {size_t(512) << 10, data.size()}) {
            const size_t total = size_t(1) << 30;
            std::vector<std::vector<double>> rates(ways.size());
            for (int round = 0; round <= rounds; ++round)
                for (size_t k = 0; k < ways.size(); ++k) {
                    const Way& way = ways[(k + size_t(round)) % ways.size()];
                    if (!way.zlib) UseCrcMethod(way.method);
                    const double seconds = Seconds(way, data.data(), std::max(span, piece), piece, total, &sink);
                    if (round > 0) rates[(k + size_t(round)) % ways.size()].push_back(double(total) / seconds / 1e9);
                }
            for (size_t k = 0; k < ways.size(); ++k) {
                std::vector<double>& r = rates[k];
                std::sort(r.begin(), r.end());
                std::printf("%s %zu %s %.2f %.2f %.2f\n", ways[k].name, piece, span == data.size() ? "memory" : "cache",
                            r[r.size() / 2], r.front(), r.back());
            }
        }
    }
    UseCrcMethod(picked);
    return sink == 0x12345678u ? 1 : 0;  // keeps the results alive
}
