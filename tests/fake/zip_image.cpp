// ZIP images for the tests: local headers, data, central directory and end
// record, exactly as a stored-only archiver lays them out.
#include "tests/fake/zip_image.h"

#include <cstdio>

#include "tests/spec/crc.h"
#include "tests/spec/layout.h"

namespace fake {

namespace {

// Writes the low byte first, so 0x04034B50 in 4 bytes becomes 50 4B 03 04. Bits above width bytes
// are dropped, and width may be at most 4.
void Put(Bytes& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Version needed 1.0, no flags, stored, the release's DOS time and date,
// then CRC, sizes and the name's length, as both headers share them.
void PutCommon(Bytes& out, const std::string& name, const Bytes& data) {
    Put(out, 10, 2);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, spec::kStampTime, 2);
    Put(out, spec::kStampDate, 2);
    Put(out, spec::ReferenceCrc32(data), 4);
    // Compressed and uncompressed size are equal because the data is stored.
    Put(out, static_cast<uint32_t>(data.size()), 4);
    Put(out, static_cast<uint32_t>(data.size()), 4);
    Put(out, static_cast<uint32_t>(name.size()), 2);
    // No extra field, so in a local header the data follows the name directly.
    Put(out, 0, 2);
}

}  // namespace

// Reads from the highest byte down, so the bytes 02 01 give 0x0102. The offset counts from the
// record's signature.
uint32_t ZipImage::EndField(size_t offset, int width) const {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[endStart + offset + i];
    return value;
}

// Overwrites in place and adjusts nothing else: a new comment length leaves the comment itself as
// it was.
void ZipImage::SetEndField(size_t offset, int width, uint32_t value) {
    for (int i = 0; i < width; ++i) bytes[endStart + offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// For the single member of SmallZip, the local header, name and data take 30 + 11 + 10 bytes, so
// directoryStart is 51; the entry takes 46 + 11, so endStart is 108, and the 22-byte end record
// brings the archive to 130.
ZipImage BuildZip(const std::vector<std::pair<std::string, Bytes>>& members, const std::string& comment) {
    ZipImage zip;
    std::vector<uint32_t> offsets;
    for (const auto& [name, data] : members) {
        // Taken before the header is written, since the directory entry must point at the local
        // header's signature.
        offsets.push_back(static_cast<uint32_t>(zip.bytes.size()));
        Put(zip.bytes, 0x04034B50, 4);
        PutCommon(zip.bytes, name, data);
        PutText(zip.bytes, name);
        zip.bytes.insert(zip.bytes.end(), data.begin(), data.end());
    }
    zip.directoryStart = zip.bytes.size();
    for (size_t i = 0; i < members.size(); ++i) {
        Put(zip.bytes, 0x02014B50, 4);
        Put(zip.bytes, 10, 2);  // made by DOS, 1.0
        PutCommon(zip.bytes, members[i].first, members[i].second);
        Put(zip.bytes, 0, 2);   // comment
        Put(zip.bytes, 0, 2);   // disk
        Put(zip.bytes, 0, 2);   // internal attributes
        // External attributes: the DOS archive bit.
        Put(zip.bytes, 0x20, 4);
        Put(zip.bytes, offsets[i], 4);
        PutText(zip.bytes, members[i].first);
    }
    zip.endStart = zip.bytes.size();
    Put(zip.bytes, 0x06054B50, 4);
    // Two 2-byte disk numbers, both zero for an archive on one disk.
    Put(zip.bytes, 0, 4);
    Put(zip.bytes, static_cast<uint32_t>(members.size()), 2);
    Put(zip.bytes, static_cast<uint32_t>(members.size()), 2);
    Put(zip.bytes, static_cast<uint32_t>(zip.endStart - zip.directoryStart), 4);
    Put(zip.bytes, static_cast<uint32_t>(zip.directoryStart), 4);
    Put(zip.bytes, static_cast<uint32_t>(comment.size()), 2);
    PutText(zip.bytes, comment);
    return zip;
}

Bytes SmallZip() {
    const std::string text = "archived\r\n";
    return BuildZip({{"ZELVANE.AUT", Bytes(text.begin(), text.end())}}).bytes;
}

// Every byte becomes a three-digit octal escape, so quotes, percent signs and NULs never reach the
// shell raw, and a digit that follows cannot be read into the escape before it. A quote, for
// instance, becomes \047.
std::string PrintfCommand(const Bytes& bytes) {
    std::string command = "printf '";
    for (uint8_t byte : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", byte);
        command += escape;
    }
    return command + "'";
}

}  // namespace fake
