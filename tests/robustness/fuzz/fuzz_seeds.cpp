// Writes the fuzz target's seed corpus into a directory: valid releases of
// both input forms, members at the 16 KiB boundaries, overlapping and
// empty members, a table that points past the end, a file one byte short
// of its header, each injected fault once, and releases that carry the
// producer's record, so that zv-release's target starts from sound ones.
// Usage: fuzz_seeds DIR
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <zlib.h>

#include "fuzz_input.h"
#include "tests/fake/release_image.h"

using namespace fuzz;

namespace {

struct Layout {
    std::array<uint8_t, kTableBytes> table{};
    std::array<uint8_t, kKeyBytes> keys{};
    std::vector<uint8_t> area;
};

// Members of these lengths one after the other, each scrambled with a
// key of its own.
Layout Packed(const std::vector<int32_t>& lengths) {
    Layout layout;
    int32_t offset = kHeaderBytes;
    for (int n = 1; n <= 12; ++n) {
        int32_t length = lengths[size_t(n - 1)];
        layout.keys[size_t(n - 1)] = uint8_t(0x11 * n);
        PutField(layout.table, fake::kLengthField + 4 * (n - 1), length);
        PutField(layout.table, fake::kOffsetField + 4 * (n - 1), offset);
        fake::Bytes member = fake::Pattern(size_t(length), uint8_t(n));
        for (uint8_t byte : member) layout.area.push_back(uint8_t(byte ^ layout.keys[size_t(n - 1)]));
        offset += length;
    }
    return layout;
}

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
}

// The record zv-release leaves in the table bytes the installer never
// reads: magic, version 2, the CRC-32 of each member's plain data and the
// program's size.
Layout WithRecord(Layout layout) {
    const char magic[] = "ZVRL";
    std::copy(magic, magic + 4, layout.table.begin() + 4);
    PutField(layout.table, 8, 2);
    size_t at = 0;
    for (int n = 1; n <= 12; ++n) {
        int32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = int32_t(uint32_t(length) << 8 | layout.table[size_t(fake::kLengthField + 4 * (n - 1) + i)]);
        std::vector<uint8_t> plain(layout.area.begin() + long(at), layout.area.begin() + long(at + size_t(length)));
        for (uint8_t& byte : plain) byte ^= layout.keys[size_t(n - 1)];
        PutField(layout.table, 12 + 4 * (n - 1), int32_t(crc32(0L, plain.data(), uInt(plain.size()))));
        at += size_t(length);
    }
    PutField(layout.table, 60, int32_t(fake::StandInProgram().size()));
    return layout;
}

std::vector<uint8_t> Structured(const Layout& layout, uint8_t flags = 0, uint8_t selector = 0,
                                int8_t delta = 0, uint8_t amount = 0) {
    return EncodeStructured(flags, selector, delta, amount, layout.table, layout.keys, layout.area);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Layout boundaries = Packed({16384, 16385, 0, 1, 40000, 9, 16383, 2, 3, 4, 5, 300});
    const Layout small = Packed({100, 200, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5});
    Write(dir, "boundaries", Structured(boundaries));
    Write(dir, "small", Structured(small));
    Write(dir, "small-upgrade", Structured(small, kUpgrade));
    Write(dir, "boundaries-with-record", Structured(WithRecord(boundaries)));
    Write(dir, "small-with-record", Structured(WithRecord(small)));

    Layout overlapping = small;
    PutField(overlapping.table, fake::kOffsetField + 4 * 1, kHeaderBytes);
    PutField(overlapping.table, fake::kOffsetField + 4 * 6, kHeaderBytes + 50);
    Write(dir, "overlapping", Structured(overlapping));

    Layout emptyAtEnd = small;
    for (int n = 1; n <= 12; ++n) {
        PutField(emptyAtEnd.table, fake::kLengthField + 4 * (n - 1), 0);
        PutField(emptyAtEnd.table, fake::kOffsetField + 4 * (n - 1), kHeaderBytes + int32_t(small.area.size()));
    }
    Write(dir, "empty-at-end", Structured(emptyAtEnd));

    Layout pastTheEnd = small;
    PutField(pastTheEnd.table, fake::kLengthField + 4 * 4, 1 << 20);
    Write(dir, "past-the-end", Structured(pastTheEnd));
    Write(dir, "listed-longer", Structured(pastTheEnd, kListedDiffers, 0, 64));
    // An empty member beyond the file's real end, inside what is listed.
    Layout emptyPastTheEnd = small;
    PutField(emptyPastTheEnd.table, fake::kOffsetField + 4 * 6, kHeaderBytes + 3 * 4096);
    Write(dir, "empty-past-the-real-end", Structured(emptyPastTheEnd, kListedDiffers, 4, 0));
    Write(dir, "total-kept", Structured(small, kKeepTotal));

    Write(dir, "short-read", Structured(boundaries, kShortRead, 3, 100));
    Write(dir, "failed-write", Structured(boundaries, kFailedWrite, 4, 0xFF));
    Write(dir, "failed-create", Structured(small, kFailedCreate, 7, 1));

    fake::Members members = fake::SampleMembers();
    fake::ReleaseImage image = fake::BuildRelease(members);
    Write(dir, "raw-release", EncodeRaw(0, 0, 0, 0, image.bytes));
    // With the producer's record, so that the check has its way in.
    fake::ReleaseImage recorded = image;
    recorded.AddRecord();
    Write(dir, "raw-release-with-record", EncodeRaw(0, 0, 0, 0, recorded.bytes));
    recorded.FlipBit(recorded.bytes.size() - 1);
    Write(dir, "raw-release-with-record-damaged", EncodeRaw(0, 0, 0, 0, recorded.bytes));
    Write(dir, "raw-one-byte-short-of-the-header",
          EncodeRaw(0, 0, 0, 0,
                    std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + kHeaderBytes - 1)));
    return 0;
}
