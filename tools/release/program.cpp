// Reading just enough of an MZ or ELF header to know where the loaded part
// of the program ends.
#include "tools/release/program.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "installer/release_format.h"

namespace {

// An MZ header's fields, in 16-bit words: the bytes on the last page, the
// pages (of 512 bytes) that the system loads, the header's paragraphs.
const size_t kMzHeaderSize = 28;
const size_t kElfType = 16, kElf32HeaderSize = 52, kElf64HeaderSize = 64;
const uint32_t kLoadSegment = 1;  // PT_LOAD

// A view of the program's first bytes that doesn't own them, so the caller's buffer must outlive
// it. Get checks no bounds: a Has that covers the field has to succeed before it.
class Bytes {
public:
    Bytes(const uint8_t* bytes, size_t available, bool bigEndian = false)
        : bytes_(bytes), available_(available), bigEndian_(bigEndian) {}
    // Subtracts instead of adding `at` and `size`, because both can come from the file and a sum
    // near 2^64 would wrap round and pass.
    bool Has(uint64_t at, uint64_t size) const { return at <= available_ && size <= available_ - at; }
    // Builds the value byte by byte, so neither alignment nor the host's byte order matters. The
    // bytes 34 12 give 0x1234 in little-endian order and 0x3412 in big-endian.
    uint64_t Get(uint64_t at, int width) const {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= uint64_t(bytes_[at + i]) << (8 * (bigEndian_ ? width - 1 - i : i));
        return value;
    }

private:
    const uint8_t* bytes_;
    size_t available_;
    bool bigEndian_;
};

// Where the loaded part of a program ends that its header says ends at
// `end`: within the file, or else how far beyond.
std::string LoadedPartFault(const char* what, int64_t end, int64_t size) {
    if (end <= size) return "";
    std::string says = std::string("is an ") + what + " program whose header declares " + std::to_string(end) +
                       " bytes to load, more than its " + std::to_string(size);
    if (end > kTableOffset) says += ": its program would overlap the table at offset " + std::to_string(kTableOffset);
    return says;
}

std::string MzFault(const Bytes& file, int64_t size) {
    if (!file.Has(0, kMzHeaderSize)) return "is an MZ program too short for its header";
    uint64_t lastPage = file.Get(2, 2), pages = file.Get(4, 2), paragraphs = file.Get(8, 2);
    if (pages == 0 || lastPage >= 512) return "is an MZ program whose header gives no size";
    // A last page of 0 means that the page is full. With 3 pages and 100 bytes on the last, the
    // end is 1536 - 412 = 1124.
    int64_t end = int64_t(pages) * 512 - (lastPage == 0 ? 0 : 512 - int64_t(lastPage));
    if (int64_t(paragraphs) * 16 > end) return "is an MZ program whose header ends beyond its image";
    return LoadedPartFault("MZ", end, size);
}

std::string ElfFault(const uint8_t* bytes, size_t available, int64_t size) {
    // ProgramFault has made sure of four bytes only, and the class and byte order are read from
    // bytes 4 and 5.
    if (available < kElfType) return "is an ELF program too short for its header";
    const bool wide = bytes[4] == 2, bigEndian = bytes[5] == 2;
    if ((bytes[4] != 1 && bytes[4] != 2) || (bytes[5] != 1 && bytes[5] != 2))
        return "is an ELF file of no class or byte order known";
    Bytes file(bytes, available, bigEndian);
    if (!file.Has(0, wide ? kElf64HeaderSize : kElf32HeaderSize)) return "is an ELF program too short for its header";
    const uint64_t tableAt = wide ? file.Get(32, 8) : file.Get(28, 4);
    const uint64_t entrySize = file.Get(wide ? 54 : 42, 2), entries = file.Get(wide ? 56 : 44, 2);
    if (entries == 0) return "is an ELF file without program headers: nothing that a system loads";
    // Larger entries are accepted, since the loop steps by the declared size. Both factors are
    // 16-bit fields, so their product can't overflow, and this one check covers the reads in the
    // loop.
    if (entrySize < (wide ? 56u : 32u) || !file.Has(tableAt, entrySize * entries))
        return "is an ELF program whose program headers lie outside its " + std::to_string(size) + " bytes";
    // The furthest end of a loadable segment in the file; segments may come in any order.
    int64_t end = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        uint64_t at = tableAt + i * entrySize;
        if (file.Get(at, 4) != kLoadSegment) continue;
        uint64_t offset = wide ? file.Get(at + 8, 8) : file.Get(at + 4, 4);
        // The length in the file, not in memory: zero-filled data takes no bytes from the release.
        uint64_t length = wide ? file.Get(at + 32, 8) : file.Get(at + 16, 4);
        // Checked before the two are added, so that huge values can't wrap the sum. The message
        // then gives one byte over the limit, not the declared end.
        if (offset > uint64_t(kReleaseLimit) || length > uint64_t(kReleaseLimit))
            return LoadedPartFault("ELF", int64_t(kReleaseLimit) + 1, size);
        end = std::max(end, int64_t(offset + length));
    }
    return LoadedPartFault("ELF", end, size);
}

}  // namespace

std::string ProgramFault(const uint8_t* bytes, size_t available, int64_t size) {
    // Bytes past the program's own size may be at hand but aren't part of it, so no header field
    // may be read from them.
    if (int64_t(available) > size) available = size_t(size);
    if (available >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return MzFault(Bytes(bytes, available), size);
    if (available >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
        return ElfFault(bytes, available, size);
    std::string start;
    for (size_t i = 0; i < available && i < 4; ++i) {
        // Room for a blank, two digits and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", i == 0 ? "" : " ", unsigned(bytes[i]));
        start += hex;
    }
    return "is no MZ or ELF program: it begins with " + (start.empty() ? std::string("nothing") : start);
}
