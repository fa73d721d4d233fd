// Reading a release back: the table listing, and the check of a release
// against its own record and, if given, against the files it was made from.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/release/commands.h"
#include "tools/release/files.h"
#include "tools/release/layout.h"

namespace {

struct Release {
    File file;
    int64_t size = 0;
    Header header{};
    Table table;
};

// Anything shorter than the header is no release at all, so this is the
// one fault that stops the reading at once.
Release OpenRelease(const std::string& path) {
    Release release;
    release.file = OpenForReading(path, path);
    release.size = SizeOf(release.file, path);
    if (ReadAt(release.file, 0, release.header.data(), kHeaderSize, path) != size_t(kHeaderSize))
        throw Failure(path + ": " + std::to_string(release.size) + " bytes, shorter than the " +
                      std::to_string(kHeaderSize) + "-byte header of a release");
    release.table = ReadTable(release.header);
    return release;
}

void Report(const std::string& path, const std::string& fault) {
    std::fprintf(stderr, "zv-release: %s: %s\n", path.c_str(), fault.c_str());
}

// One pass over member n: its plain bytes go into the CRC-32 and, when
// `other` is open, are compared with that file. Returns the fault lines.
std::vector<std::string> CheckMember(const Release& release, int n, const File* other,
                                     const std::string& otherPath) {
    std::vector<std::string> faults;
    std::string label = MemberLabel(n);
    int64_t offset = release.table.offset[n - 1];
    int64_t length = release.table.length[n - 1];
    uint8_t key = MemberKeyOf(release.header, n);
    std::vector<uint8_t> chunk(kChunk), theirs(other ? kChunk : 0);
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t differsAt = -1;
    for (int64_t done = 0; done < length;) {
        size_t want = size_t(std::min<int64_t>(int64_t(kChunk), length - done));
        if (ReadAt(release.file, offset + done, chunk.data(), want, "release") != want)
            throw Failure("release changed while being read");
        for (size_t i = 0; i < want; ++i) chunk[i] ^= key;
        crc = crc32(crc, chunk.data(), uInt(want));
        if (other && differsAt < 0) {
            size_t got = ReadAt(*other, done, theirs.data(), want, otherPath);
            for (size_t i = 0; i < got && differsAt < 0; ++i)
                if (chunk[i] != theirs[i]) differsAt = done + int64_t(i);
        }
        done += int64_t(want);
    }
    if (release.table.hasRecord && uint32_t(crc) != release.table.crc[n - 1]) {
        char line[80];
        std::snprintf(line, sizeof line, ": CRC-32 %08x, the record says %08x", unsigned(crc),
                      unsigned(release.table.crc[n - 1]));
        faults.push_back(label + line);
    }
    if (other) {
        int64_t theirSize = SizeOf(*other, otherPath);
        if (theirSize != length)
            faults.push_back(label + ": " + std::to_string(length) + " bytes, but " +
                             ShowName(otherPath) + " has " + std::to_string(theirSize));
        else if (differsAt >= 0)
            faults.push_back(label + ": differs from " + ShowName(otherPath) + " at byte " +
                             std::to_string(differsAt));
    }
    return faults;
}

}  // namespace

int List(const std::string& path) {
    Release release = OpenRelease(path);
    std::vector<std::string> faults = LayoutFaults(release.table, release.size);
    if (!faults.empty()) {
        for (const std::string& fault : faults) Report(path, "not a valid release: " + fault);
        return 1;
    }
    std::printf("%2s  %-12s  %10s  %10s  %s\n", "n", "name", "offset", "length", "key");
    for (int n = 1; n <= kMemberCount; ++n)
        std::printf("%2d  %-12s  %10d  %10d  0x%02x\n", n, ShowName(MemberNameOf(n)).c_str(),
                    int(release.table.offset[n - 1]), int(release.table.length[n - 1]),
                    unsigned(MemberKeyOf(release.header, n)));
    return 0;
}

int Verify(const std::string& path, const std::string& dir) {
    Release release = OpenRelease(path);
    std::vector<std::string> faults = LayoutFaults(release.table, release.size);
    if (!release.table.hasRecord)
        faults.push_back("the table holds no CRC-32 record, so member data cannot be checked");
    for (int n = 1; n <= kMemberCount; ++n) {
        int64_t offset = release.table.offset[n - 1], length = release.table.length[n - 1];
        if (length < 0 || offset < kHeaderSize || offset + length > release.size) continue;
        File other;
        std::string otherPath;
        if (!dir.empty()) {
            otherPath = FindInDirectory(dir, MemberNameOf(n));
            if (otherPath.empty()) {
                faults.push_back(MemberLabel(n) + ": not found in " + dir);
            } else {
                try {
                    other = OpenForReading(otherPath, ShowName(otherPath));
                } catch (const Failure& failure) {
                    faults.push_back(MemberLabel(n) + ": " + failure.what());
                }
            }
        }
        for (const std::string& fault :
             CheckMember(release, n, other.fd() >= 0 ? &other : nullptr, otherPath))
            faults.push_back(fault);
    }
    for (const std::string& fault : faults) Report(path, fault);
    if (!faults.empty()) return 1;
    std::printf("%s: valid release, %d members match their CRC-32%s\n", path.c_str(),
                int(kMemberCount), dir.empty() ? "" : (" and the files in " + dir).c_str());
    return 0;
}
