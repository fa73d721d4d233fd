// A small ZIP reader for the tests: end record, central directory, local
// headers, stored and deflated data, each CRC-32 checked.
#include <cstdint>

#include "tests/support/zip_entries.h"

#include <zlib.h>

namespace support {

namespace {

// Reads width bytes, at most four, lowest first, by starting at the highest: 50 4B 05 06 in hex
// gives 0x06054B50. The caller makes sure that they lie within the string.
uint32_t Le(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

bool Inflate(const std::string& packed, size_t size, std::string* out) {
    out->assign(size, '\0');
    z_stream stream = {};
    // Negative window bits mean raw deflate data without a zlib header, which is how ZIP stores
    // it.
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
    stream.avail_out = static_cast<uInt>(size);
    int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // The output is sized beforehand and filled in one call, so data that ends early or needs more
    // room than size is refused.
    return result == Z_STREAM_END && stream.total_out == size;
}

}  // namespace

// Stops at the first fault with false and a reason in *problem; entries read before it stay in the
// map. When a name occurs twice, the later entry replaces the earlier.
bool ReadZipEntries(const std::string& archive, std::map<std::string, ZipEntry>* entries,
                    std::string* problem) {
    entries->clear();
    // The end record takes at least 22 bytes and may be followed by a comment, so the search goes
    // backwards: in a 100-byte archive it starts at offset 78. Anything shorter than 22 bytes has
    // no end record.
    size_t end = archive.size() >= 22 ? archive.size() - 22 : std::string::npos;
    while (end != std::string::npos && Le(archive, end, 4) != 0x06054B50) end = end == 0 ? std::string::npos : end - 1;
    if (end == std::string::npos) return *problem = "no end record", false;
    uint32_t count = Le(archive, end + 10, 2);
    size_t at = Le(archive, end + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > archive.size() || Le(archive, at, 4) != 0x02014B50)
            return *problem = "central directory entry " + std::to_string(i) + " is damaged", false;
        uint32_t method = Le(archive, at + 10, 2);
        ZipEntry entry;
        entry.time = static_cast<uint16_t>(Le(archive, at + 12, 2));
        entry.date = static_cast<uint16_t>(Le(archive, at + 14, 2));
        uint32_t crc = Le(archive, at + 16, 4);
        size_t packedSize = Le(archive, at + 20, 4), size = Le(archive, at + 24, 4);
        size_t nameLength = Le(archive, at + 28, 2);
        size_t skip = nameLength + Le(archive, at + 30, 2) + Le(archive, at + 32, 2);
        size_t local = Le(archive, at + 42, 4);
        std::string name = archive.substr(at + 46, nameLength);
        // The next central entry follows the 46 fixed bytes, the name, the extra field and the
        // comment: a 12-byte name with neither of the others makes 58.
        at += 46 + skip;
        if (local + 30 > archive.size() || Le(archive, local, 4) != 0x04034B50)
            return *problem = "local header of " + name + " is damaged", false;
        // The local header's own name and extra lengths are used, since its extra field may differ
        // in length from the central one.
        size_t data = local + 30 + Le(archive, local + 26, 2) + Le(archive, local + 28, 2);
        if (data + packedSize > archive.size()) return *problem = name + " runs past the end", false;
        std::string packed = archive.substr(data, packedSize);
        // Stored data must have equal sizes; if they differ, the next branch rejects it because
        // its method is not 8.
        if (method == 0 && packedSize == size) {
            entry.bytes = packed;
        } else if (method != 8 || !Inflate(packed, size, &entry.bytes)) {
            return *problem = name + ": method " + std::to_string(method) + " cannot be read", false;
        }
        // The checksum covers the unpacked bytes, so it also checks the result of Inflate.
        uLong actual = crc32(0L, reinterpret_cast<const Bytef*>(entry.bytes.data()),
                             static_cast<uInt>(entry.bytes.size()));
        if (actual != crc) return *problem = name + ": CRC-32 does not match", false;
        (*entries)[name] = entry;
    }
    return true;
}

}  // namespace support
