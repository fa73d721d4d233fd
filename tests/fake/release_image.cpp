// Builds release files the way the release producer lays them out, from
// the format as the test oracle writes it down.
#include "tests/fake/release_image.h"

#include <stdexcept>

#include "tests/spec/crc.h"

namespace fake {

// Each CRC covers a member's plain bytes, so the stored range is cut out by the table's offset and
// length and its key is XORed away first. Those fields must still point inside bytes here.
void ReleaseImage::AddRecord(uint32_t version) {
    SetField(spec::kRecordMagicField, int32_t(spec::kRecordMagicWord));
    SetField(spec::kRecordVersionField, int32_t(version));
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        Bytes plain(bytes.begin() + MemberOffset(n), bytes.begin() + MemberOffset(n) + MemberLength(n));
        for (uint8_t& byte : plain) byte ^= MemberKey(n);
        SetField(spec::RecordCrcField(n), int32_t(spec::ReferenceCrc32(plain)));
    }
    SetField(spec::kRecordProgramField, int32_t(kStandInProgramSize));
    // Sealed last, because the CRC is computed from the table as it stands at that moment.
    if (version >= spec::kRecordVersion) SealTable();
}

Bytes Pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Members SampleMembers() {
    Members members;
    for (int n = 1; n <= spec::kMemberCount; ++n) members[n - 1] = Pattern(100 * n + n, static_cast<uint8_t>(n));
    return members;
}

// Member n from 2 on gets n bytes and member 1 the rest: with twelve members the others take 77,
// so a total of 100 leaves it 23. A total equal to the others leaves it empty.
Members MembersOfTotal(int32_t totalMemberBytes) {
    Members members;
    int32_t others = 0;
    for (int n = 2; n <= spec::kMemberCount; ++n) {
        members[n - 1] = Pattern(n, static_cast<uint8_t>(n));
        others += n;
    }
    if (totalMemberBytes < others) throw std::invalid_argument("members too small");
    members[0] = Pattern(totalMemberBytes - others, 1);
    return members;
}

Bytes StandInProgram(size_t length) {
    if (length > static_cast<size_t>(spec::kProgramLimit)) throw std::invalid_argument("program too long");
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
    // Fills up to kHeaderSize exactly; the subtraction is unsigned, so program must not be longer
    // than that.
    Bytes stretch = Pattern(spec::kHeaderSize - program.size(), static_cast<uint8_t>(seed));
    image.bytes.insert(image.bytes.end(), stretch.begin(), stretch.end());
    // A zero key would store its member unchanged under XOR. The keys must be final before the
    // members are scrambled with them below.
    for (int n = 1; n <= spec::kMemberCount; ++n)
        if (image.MemberKey(n) == 0) image.bytes[spec::kMemberKeyBase + n] = static_cast<uint8_t>(n);

    // The table starts out as all zeros, and the fields are then written
    // through SetField.
    spec::WriteTable(image.bytes, spec::PlainTable{});
    // bytes is kHeaderSize long here, so offset keeps step with the end of the file as members are
    // appended.
    int32_t offset = spec::kHeaderSize;
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        const Bytes& member = members[n - 1];
        image.SetMemberLength(n, static_cast<int32_t>(member.size()));
        image.SetMemberOffset(n, offset);
        for (uint8_t byte : member) image.bytes.push_back(byte ^ image.MemberKey(n));
        offset += static_cast<int32_t>(member.size());
    }
    image.SetTotalLength(static_cast<int32_t>(image.bytes.size()));
    return image;
}

}  // namespace fake
