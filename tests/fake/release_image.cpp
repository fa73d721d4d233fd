// Builds release files the way the release producer lays them out, from
// the format's published offsets.
#include "tests/fake/release_image.h"

#include <algorithm>
#include <stdexcept>

namespace fake {

// Builds a release in memory: the program, a pseudo-random stretch that supplies the keys, the
// table and the members, the last two scrambled by XOR. BuildRelease lays out the bytes and fills
// in lengths and offsets; AddRecord then reads those fields to find the members and record their
// checksums. Field and SetField do the unscrambling and scrambling for single table values. A
// table changed after AddRecord needs SealTable again if its checksum is to match.
const std::array<std::string, 12> MemberNames = {
    "ZV.EXE",       "ZVUTIL.EXE",   "ZV01\xFF.131",  "ZV03\xFF.131",
    "ZV04\xFF.131", "ZV05\xFF.131", "MCFILES.ZIP",   "MCFILES.LST",
    "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",     "ZVHELP.TXT",
};

// Goes from the highest byte down, because the table is little-endian: plain bytes 34 12 00 00
// give 0x1234. The offset is not checked and must lie in 0 to 252.
int32_t ReleaseImage::Field(int tableOffset) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        int k = tableOffset + i;
        value = value << 8 | static_cast<uint8_t>(bytes[kTableStart + k] ^ bytes[kTableKeyRun + k]);
    }
    return static_cast<int32_t>(value);
}

void ReleaseImage::SetField(int tableOffset, int32_t value) {
    uint32_t plain = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        int k = tableOffset + i;
        bytes[kTableStart + k] = static_cast<uint8_t>((plain >> (8 * i)) ^ bytes[kTableKeyRun + k]);
    }
}

// CRC-32 bit by bit, zlib's polynomial and conventions: slow and plain,
// so that it cannot share a fault with the installer's tables.
static uint32_t BitwiseCrc(const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void ReleaseImage::AddRecord(uint32_t version) {
    SetField(4, 0x4C52565A);  // "ZVRL" as a little-endian word
    SetField(8, static_cast<int32_t>(version));
    for (int n = 1; n <= 12; ++n) {
        // The member is found through the table, so its offset and length must be right by now.
        // The checksum covers the plain bytes, hence the unscrambled copy.
        Bytes plain(bytes.begin() + MemberOffset(n), bytes.begin() + MemberOffset(n) + MemberLength(n));
        for (uint8_t& byte : plain) byte ^= MemberKey(n);
        SetField(kRecordCrcField + 4 * (n - 1),
                 static_cast<int32_t>(BitwiseCrc(plain.data(), plain.size())));
    }
    SetField(60, 15344);
    // Sealing comes last because the table's checksum covers the fields written above.
    if (version >= 3) SealTable();
}

uint32_t ReleaseImage::TableCrc() const {
    Bytes plain(256);
    for (int k = 0; k < 256; ++k) plain[k] = bytes[kTableStart + k] ^ bytes[kTableKeyRun + k];
    const uint8_t magic[4] = {'Z', 'V', 'R', 'L'};
    std::copy(magic, magic + 4, plain.begin() + 4);
    // The checksum cannot cover itself, so its 4 bytes are cut out and 252 remain. Sealing twice
    // therefore gives the same value.
    plain.erase(plain.begin() + kTableCrcField, plain.begin() + kTableCrcField + 4);
    return BitwiseCrc(plain.data(), plain.size());
}

void ReleaseImage::SealTable() { SetField(kTableCrcField, static_cast<int32_t>(TableCrc())); }

Bytes Pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Members SampleMembers() {
    Members members;
    for (int n = 1; n <= 12; ++n) members[n - 1] = Pattern(100 * n + n, static_cast<uint8_t>(n));
    return members;
}

Members MembersOfTotal(int32_t totalMemberBytes) {
    Members members;
    int32_t others = 0;
    for (int n = 2; n <= 12; ++n) {
        members[n - 1] = Pattern(n, static_cast<uint8_t>(n));
        others += n;
    }
    if (totalMemberBytes < others) throw std::invalid_argument("members too small");
    // Members 2 to 12 take 77 bytes together, so a total of 1000 leaves 923 for member 1, and a
    // total of 77 leaves it empty.
    members[0] = Pattern(totalMemberBytes - others, 1);
    return members;
}

Bytes StandInProgram(size_t length) {
    // A longer program would run into the member keys, which start at 27681.
    if (length > static_cast<size_t>(kProgramLimit)) throw std::invalid_argument("program too long");
    Bytes program = Pattern(length, 0xAA);
    if (length >= 2) {
        program[0] = 'M';
        program[1] = 'Z';
    }
    return program;
}

ReleaseImage BuildRelease(const Members& members, const Bytes& program, uint32_t seed) {
    ReleaseImage image;
    image.bytes = program;
    Bytes stretch = Pattern(kMembersStart - program.size(), static_cast<uint8_t>(seed));
    image.bytes.insert(image.bytes.end(), stretch.begin(), stretch.end());
    // XOR with 0 would change nothing, so a zero key is replaced by n. This must happen before the
    // members are scrambled below.
    for (int n = 1; n <= 12; ++n)
        if (image.bytes[kMemberKeyBase + n] == 0) image.bytes[kMemberKeyBase + n] = static_cast<uint8_t>(n);

    // The table starts out as the scrambled form of all zeros, that is the
    // key run itself, and the fields are then written through SetField.
    for (int k = 0; k < 256; ++k) image.bytes[kTableStart + k] = image.bytes[kTableKeyRun + k];
    int32_t offset = kMembersStart;
    for (int n = 1; n <= 12; ++n) {
        const Bytes& member = members[n - 1];
        image.SetMemberLength(n, static_cast<int32_t>(member.size()));
        image.SetMemberOffset(n, offset);
        for (uint8_t byte : member) image.bytes.push_back(byte ^ image.MemberKey(n));
        offset += static_cast<int32_t>(member.size());
    }
    // The total is known only once the last member is appended.
    image.SetTotalLength(static_cast<int32_t>(image.bytes.size()));
    return image;
}

}  // namespace fake
