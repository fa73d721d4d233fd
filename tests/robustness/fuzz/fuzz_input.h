// The fuzz target's input: four control bytes, then either a whole
// release file as it is, or a plain FileTable, twelve member keys and the
// member area, which are assembled into a release with a fixed program
// and key run. The second form lets the fuzzer reach extraction without
// having to keep TotalLength equal to the file's length.
#ifndef ZV_TESTS_ROBUSTNESS_FUZZ_FUZZ_INPUT_H
#define ZV_TESTS_ROBUSTNESS_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "tests/spec/table.h"

namespace fuzz {

// Control byte 0.
const uint8_t kRaw = 0x01;            // the rest of the input is the release file
const uint8_t kKeepTotal = 0x02;      // TotalLength as given, not set to the listed size
const uint8_t kListedDiffers = 0x04;  // the directory lists delta * 4,096 bytes more (or fewer)
const uint8_t kShortRead = 0x08;      // one read of the release moves fewer bytes
const uint8_t kFailedWrite = 0x10;    // one write of one member moves fewer bytes or fails
const uint8_t kFailedCreate = 0x20;   // one member's file cannot be created
const uint8_t kUpgrade = 0x40;        // an old installation is there: a level-1 upgrade
// Control bytes 1 to 3: selector (which read, member, pass), delta (signed),
// amount (how many bytes the short read or write moves).

const size_t kControlBytes = 4;
const size_t kKeyBytes = spec::kMemberCount;

struct Input {
    uint8_t flags = 0, selector = 0, amount = 0;
    int8_t delta = 0;
    std::vector<uint8_t> file;  // the release file the fake directory holds
    int64_t listedSize = -1;    // what the directory lists, when it differs
};

Input Decode(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeStructured(uint8_t flags, uint8_t selector, int8_t delta, uint8_t amount,
                                      const spec::PlainTable& plainTable,
                                      const std::array<uint8_t, kKeyBytes>& keys,
                                      const std::vector<uint8_t>& memberArea);
std::vector<uint8_t> EncodeRaw(uint8_t flags, uint8_t selector, int8_t delta, uint8_t amount,
                               const std::vector<uint8_t>& file);

// The table's values as the format defines them, read by the test oracle
// straight from the file bytes (at least a header's worth), apart from any
// reader under test.
struct Table {
    int64_t total;
    int64_t length[spec::kMemberCount], offset[spec::kMemberCount];
};
Table ReadTable(const std::vector<uint8_t>& file);
// One 32-bit field of the file's table, as a signed value.
inline int32_t PlainField(const std::vector<uint8_t>& file, int tableOffset) {
    return int32_t(spec::TableField(file, tableOffset));
}
// The installer's one test of a release: TotalLength equal to the listed
// size, and every member inside the file, from the end of the header on.
bool InstallerAccepts(const Table& table, int64_t listed);

}  // namespace fuzz

#endif
