// Decoding and encoding of the fuzz target's input.
#include "fuzz_input.h"

#include <algorithm>

#include "tests/fake/release_image.h"

namespace fuzz {

namespace {

// The program and the stretch behind it, up to the table: the same for
// every input, so only the key bytes the input gives vary.
const std::vector<uint8_t>& FixedHeader() {
    // Built on the first call and never deleted, so the reference stays valid until the process
    // ends. Decode copies it before changing anything.
    static const std::vector<uint8_t>* header = [] {
        auto* bytes = new std::vector<uint8_t>(fake::StandInProgram());
        // The program must not be longer than kTableOffset: the subtraction is unsigned and would
        // wrap to a huge size.
        fake::Bytes stretch = fake::Pattern(size_t(spec::kTableOffset) - bytes->size(), 0x5C);
        bytes->insert(bytes->end(), stretch.begin(), stretch.end());
        bytes->resize(size_t(spec::kHeaderSize), 0);
        return bytes;
    }();
    return *header;
}

}  // namespace

// Each field is sign-extended from 32 to 64 bits, so offset plus length cannot overflow in
// InstallerAccepts.
Table ReadTable(const std::vector<uint8_t>& file) {
    Table table;
    table.total = PlainField(file, spec::kTotalLengthField);
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        table.length[n - 1] = PlainField(file, spec::LengthField(n));
        table.offset[n - 1] = PlainField(file, spec::OffsetField(n));
    }
    return table;
}

bool InstallerAccepts(const Table& table, int64_t listed) {
    if (table.total != listed) return false;
    // Overlapping members pass, and so does an empty one whose offset equals the total.
    for (int n = 0; n < spec::kMemberCount; ++n)
        if (table.length[n] < 0 || table.offset[n] < spec::kHeaderSize ||
            table.offset[n] + table.length[n] > table.total)
            return false;
    return true;
}

Input Decode(const uint8_t* data, size_t size) {
    Input input;
    // Control bytes that a short input lacks stay zero, so even an empty input decodes, to the
    // assembled form with no faults.
    uint8_t control[kControlBytes] = {};
    std::copy(data, data + std::min(size, kControlBytes), control);
    input.flags = control[0];
    input.selector = control[1];
    input.delta = int8_t(control[2]);
    input.amount = control[3];
    const uint8_t* rest = data + std::min(size, kControlBytes);
    size_t restSize = size - std::min(size, kControlBytes);

    if (input.flags & kRaw) {
        input.file.assign(rest, rest + restSize);
    } else {
        spec::PlainTable table{};
        std::array<uint8_t, kKeyBytes> keys{};
        // Table, keys and member area take their bytes in that order; whatever the input is too
        // short for stays zero or empty.
        size_t used = std::min(restSize, table.size());
        std::copy(rest, rest + used, table.begin());
        size_t keysUsed = std::min(restSize - used, kKeyBytes);
        std::copy(rest + used, rest + used + keysUsed, keys.begin());
        used += keysUsed;

        input.file = FixedHeader();
        input.file.insert(input.file.end(), rest + used, rest + restSize);
        for (size_t n = 1; n <= kKeyBytes; ++n) input.file[size_t(spec::kMemberKeyBase) + n] = keys[n - 1];
        // Taken only once the member area is in, since TotalLength has to cover the whole file.
        int64_t listed = int64_t(input.file.size());
        // The same sum as for listedSize below; if the two drift apart, InstallerAccepts refuses
        // these inputs for their total alone.
        if (input.flags & kListedDiffers) listed = std::max<int64_t>(0, listed + int64_t(input.delta) * 4096);
        if (!(input.flags & kKeepTotal)) spec::SetField(table, spec::kTotalLengthField, uint32_t(listed));
        spec::WriteTable(input.file, table);
    }
    // Held at 0 because a negative listedSize means that none was set: a raw file of 10,000 bytes
    // with delta -3 would give -2,288.
    if (input.flags & kListedDiffers)
        input.listedSize = std::max<int64_t>(0, int64_t(input.file.size()) + int64_t(input.delta) * 4096);
    return input;
}

std::vector<uint8_t> EncodeStructured(uint8_t flags, uint8_t selector, int8_t delta, uint8_t amount,
                                      const spec::PlainTable& plainTable,
                                      const std::array<uint8_t, kKeyBytes>& keys,
                                      const std::vector<uint8_t>& memberArea) {
    // Clearing kRaw makes Decode take the assembled branch. A delta of -1 is stored as 0xFF and
    // read back as -1.
    std::vector<uint8_t> bytes = {uint8_t(flags & ~kRaw), selector, uint8_t(delta), amount};
    bytes.insert(bytes.end(), plainTable.begin(), plainTable.end());
    bytes.insert(bytes.end(), keys.begin(), keys.end());
    bytes.insert(bytes.end(), memberArea.begin(), memberArea.end());
    return bytes;
}

std::vector<uint8_t> EncodeRaw(uint8_t flags, uint8_t selector, int8_t delta, uint8_t amount,
                               const std::vector<uint8_t>& file) {
    // In this form Decode ignores kKeepTotal and leaves the file's own TotalLength alone.
    std::vector<uint8_t> bytes = {uint8_t(flags | kRaw), selector, uint8_t(delta), amount};
    bytes.insert(bytes.end(), file.begin(), file.end());
    return bytes;
}

}  // namespace fuzz
