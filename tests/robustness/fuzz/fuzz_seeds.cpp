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

#include "fuzz_input.h"
#include "tests/fake/release_image.h"
#include "tests/spec/crc.h"

using namespace fuzz;

namespace {

struct Layout {
    spec::PlainTable table{};
    std::array<uint8_t, kKeyBytes> keys{};
    std::vector<uint8_t> area;
};

// Members of these lengths one after the other, each scrambled with a
// key of its own.
Layout Packed(const std::vector<int32_t>& lengths) {
    Layout layout;
    int32_t offset = spec::kHeaderSize;
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        int32_t length = lengths[size_t(n - 1)];
        layout.keys[size_t(n - 1)] = uint8_t(0x11 * n);
        spec::SetField(layout.table, spec::LengthField(n), uint32_t(length));
        spec::SetField(layout.table, spec::OffsetField(n), uint32_t(offset));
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
    spec::SetField(layout.table, spec::kRecordMagicField, spec::kRecordMagicWord);
    spec::SetField(layout.table, spec::kRecordVersionField, 2);
    size_t at = 0;
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        size_t length = spec::Field(layout.table, spec::LengthField(n));
        std::vector<uint8_t> plain(layout.area.begin() + long(at), layout.area.begin() + long(at + length));
        for (uint8_t& byte : plain) byte ^= layout.keys[size_t(n - 1)];
        spec::SetField(layout.table, spec::RecordCrcField(n), spec::ReferenceCrc32(plain));
        at += length;
    }
    spec::SetField(layout.table, spec::kRecordProgramField, uint32_t(fake::StandInProgram().size()));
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
    spec::SetField(overlapping.table, spec::OffsetField(2), spec::kHeaderSize);
    spec::SetField(overlapping.table, spec::OffsetField(7), spec::kHeaderSize + 50);
    Write(dir, "overlapping", Structured(overlapping));

    Layout emptyAtEnd = small;
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        spec::SetField(emptyAtEnd.table, spec::LengthField(n), 0);
        spec::SetField(emptyAtEnd.table, spec::OffsetField(n), uint32_t(spec::kHeaderSize + small.area.size()));
    }
    Write(dir, "empty-at-end", Structured(emptyAtEnd));

    Layout pastTheEnd = small;
    spec::SetField(pastTheEnd.table, spec::LengthField(5), 1 << 20);
    Write(dir, "past-the-end", Structured(pastTheEnd));
    Write(dir, "listed-longer", Structured(pastTheEnd, kListedDiffers, 0, 64));
    // An empty member beyond the file's real end, inside what is listed.
    Layout emptyPastTheEnd = small;
    spec::SetField(emptyPastTheEnd.table, spec::OffsetField(7), spec::kHeaderSize + 3 * 4096);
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
                    std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + spec::kHeaderSize - 1)));
    return 0;
}
