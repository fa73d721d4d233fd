// The producer's reading of a table and its record, field by field at the
// values just inside, at and just outside each limit: which faults it
// names, and whether it takes the record's CRCs as usable.
#include <climits>
#include <cstring>
#include <functional>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"
#include "tools/release/layout.h"

namespace {

// The expected fault texts below spell this size out, as 100000, 99999 and 100001, so a change
// here must be carried into those strings too.
const int64_t kFileSize = 100000;

using Plain = spec::PlainTable;

// Writes a field as it stands and leaves the table CRC alone. A case that changes a field and is
// not meant to show a CRC fault must call Seal afterwards.
void Set(Plain& p, int at, uint32_t value) { spec::SetField(p, at, value); }
// Must be the last step of a change: the CRC is taken from the table as it is at that moment, so a
// field set later would no longer agree with it.
void Seal(Plain& p) { Set(p, spec::kRecordTableCrcField, spec::TableCrc(p)); }

// One change to the sound table, and what the producer's reader must then make of it. An empty
// list of faults does not mean that the record is usable: a table with its magic gone can have no
// fault and still expect hasRecord to be false.
struct RecordCase {
    const char* name;
    // The size is passed by reference so that a case can make the file longer or shorter while the
    // table stays as it was.
    std::function<void(Plain&, int64_t&)> change;  // on the plain table and the file's size
    bool hasRecord;
    // The order is that of the test: the faults of LayoutFaults first, then those of RecordFaults.
    std::vector<Fault> faults;  // each fault's code and the start of its line, in order
};

// Members count from 1. Both values are stored as unsigned 32-bit fields, so a length of -1 goes
// in as 0xFFFFFFFF. The table is not sealed here.
void Member(Plain& p, int n, int32_t offset, int32_t length) {
    Set(p, spec::OffsetField(n), uint32_t(offset));
    Set(p, spec::LengthField(n), uint32_t(length));
}

// The table of a sound release of kFileSize bytes: member 12 takes what
// the others leave, which is the file's end exactly.
Header SoundHeader() {
    Header header;
    // The fill has to come before WriteTable, which would otherwise have its fields overwritten by
    // the pattern.
    std::string fill = Pattern(spec::kHeaderSize, 21);
    std::memcpy(header.data(), fill.data(), spec::kHeaderSize);
    Table table;
    table.totalLength = int32_t(kFileSize);
    table.programSize = 1000;
    int32_t offset = spec::kHeaderSize;
    for (int n = 1; n <= spec::kMemberCount; ++n) {
        // Members 1 to 11 take 100, 200 and so on to 1100 bytes, 6600 together. Member 12 then
        // starts at kHeaderSize + 6600 and gets the rest, so that offset ends the loop at 100000.
        int32_t length = n == spec::kMemberCount ? int32_t(kFileSize) - offset : 100 * n;
        table.offset[n - 1] = offset;
        table.length[n - 1] = length;
        // Each member gets a different CRC, so that one read from a neighbour's field shows:
        // member 7 has 0x7000.
        table.crc[n - 1] = 0x1000u * uint32_t(n);
        offset += length;
    }
    WriteTable(header, table);
    return header;
}

const int kLast = spec::kMemberCount;
// Read from the table itself, so that the case that lengthens the last member by one byte ends at
// exactly 100001, whatever kHeaderSize is.
int32_t LastOffset(const Plain& p) { return int32_t(spec::Field(p, spec::OffsetField(kLast))); }

// A version the producer never wrote is sealed under a table CRC that
// holds, so that the version alone can refuse it.
const RecordCase Cases[] = {
    {"Sound", [](Plain&, int64_t&) {}, true, {}},
    {"FileOneByteShorter", [](Plain&, int64_t& size) { --size; }, true,
     {{FaultCode::TotalLengthNotTheSize, "TotalLength is 100000 but the file has 99999 bytes"},
      {FaultCode::MemberOutsideTheFile, "member 12 ZVHELP.TXT: "}}},
    {"FileOneByteLonger", [](Plain&, int64_t& size) { ++size; }, true,
     {{FaultCode::TotalLengthNotTheSize, "TotalLength is 100000 but the file has 100001"}}},
    {"OffsetJustInsideTheTable",
     [](Plain& p, int64_t&) { Member(p, 1, spec::kHeaderSize - 1, 100); Seal(p); }, true,
     {{FaultCode::MemberOutsideTheFile, "member 1 ZV.EXE: 100 bytes at " + std::to_string(spec::kHeaderSize - 1) + " lie outside"}}},
    {"OffsetRightAfterTheTable", [](Plain& p, int64_t&) { Member(p, 2, spec::kHeaderSize, 200); Seal(p); }, true, {}},
    {"LastMemberEndsOneBytePastTheFile",
     [](Plain& p, int64_t&) { Member(p, kLast, LastOffset(p), int32_t(kFileSize) - LastOffset(p) + 1); Seal(p); },
     true, {{FaultCode::MemberOutsideTheFile, "member 12 ZVHELP.TXT: "}}},
    {"EmptyMemberAtTheVeryEnd", [](Plain& p, int64_t&) { Member(p, 3, int32_t(kFileSize), 0); Seal(p); }, true, {}},
    {"EmptyMemberOnePastTheEnd",
     [](Plain& p, int64_t&) { Member(p, 3, int32_t(kFileSize) + 1, 0); Seal(p); }, true,
     {{FaultCode::MemberOutsideTheFile, "member 3 "}}},
    {"LengthMinusOne", [](Plain& p, int64_t&) { Member(p, 4, spec::kHeaderSize, -1); Seal(p); }, true,
     {{FaultCode::MemberOutsideTheFile, "member 4 "}}},
    {"EndWouldWrapAt32Bits", [](Plain& p, int64_t&) { Member(p, 5, INT32_MAX, 1); Seal(p); }, true,
     {{FaultCode::MemberOutsideTheFile, "member 5 "}}},
    {"MagicOneBitOff", [](Plain& p, int64_t&) { p[spec::kRecordMagicField + 3] ^= 0x01; }, true,
     {{FaultCode::RecordMagicDamaged, "the record's magic is damaged"}}},
    {"MagicOffAndTableChanged",
     [](Plain& p, int64_t&) { p[spec::kRecordMagicField] ^= 0x01; p[200] ^= 0x01; }, false, {}},
    {"MagicAbsentVersion3ButNoCrc", [](Plain& p, int64_t&) { Set(p, spec::kRecordMagicField, 0); Set(p, spec::kRecordTableCrcField, 0); }, false, {}},
    // Only version 3 carries a table CRC that can vouch for a record
    // without its magic.
    {"MagicAbsentVersion4Sealed",
     [](Plain& p, int64_t&) { Set(p, spec::kRecordMagicField, 0); Set(p, spec::kRecordVersionField, 4); Seal(p); }, false,
     {}},
    {"Version0", [](Plain& p, int64_t&) { Set(p, spec::kRecordVersionField, 0); Seal(p); }, false,
     {{FaultCode::RecordVersionUnknown, "the record has version 0"}}},
    {"Version1", [](Plain& p, int64_t&) { Set(p, spec::kRecordVersionField, 1); Set(p, spec::kRecordTableCrcField, 0); }, true, {}},
    {"Version2", [](Plain& p, int64_t&) { Set(p, spec::kRecordVersionField, 2); Set(p, spec::kRecordTableCrcField, 0); }, true, {}},
    {"Version2WithATableCrc", [](Plain& p, int64_t&) { Set(p, spec::kRecordVersionField, 2); }, true,
     {{FaultCode::TableCrcInAnOlderRecord, "the record says version 2, which has no table CRC-32, but holds one"}}},
    {"Version4", [](Plain& p, int64_t&) { Set(p, spec::kRecordVersionField, 4); Seal(p); }, false,
     {{FaultCode::RecordVersionUnknown, "the record has version 4"}}},
    {"VersionAllOnes", [](Plain& p, int64_t&) { Set(p, spec::kRecordVersionField, 0xFFFFFFFF); Seal(p); }, false,
     {{FaultCode::RecordVersionUnknown, "the record has version 4294967295"}}},
    {"TableCrcLowBitOff", [](Plain& p, int64_t&) { p[spec::kRecordTableCrcField] ^= 0x01; }, true,
     {{FaultCode::TableCrcDiffers, "the table's CRC-32 is "}}},
    {"TableCrcTopBitOff", [](Plain& p, int64_t&) { p[spec::kRecordTableCrcField + 3] ^= 0x80; }, true,
     {{FaultCode::TableCrcDiffers, "the table's CRC-32 is "}}},
    {"FreeByteAtTheRecordsEnd", [](Plain& p, int64_t&) { p[spec::LengthField(1) - 1] ^= 0x01; }, true,
     {{FaultCode::TableCrcDiffers, "the table's CRC-32 is "}}},
    {"TotalLengthChangedAndResealed",
     [](Plain& p, int64_t&) { Set(p, spec::kTotalLengthField, uint32_t(kFileSize) + 1); Seal(p); }, true,
     {{FaultCode::TotalLengthNotTheSize, "TotalLength is 100001 but the file has 100000"}}},
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

// The producer's WriteTable makes the header, the spec's own functions unpack, change and repack
// it, and the producer's ReadTable reads the result. The two codes must therefore agree on where
// each field lies.
TEST_P(RecordTest, NamesEachFaultAtItsLimit) {
    Header header = SoundHeader();
    Plain plain = spec::ReadTable(header);
    int64_t size = kFileSize;
    GetParam().change(plain, size);
    spec::WriteTable(header, plain);

    Table table = ReadTable(header);
    EXPECT_EQ(table.hasRecord, GetParam().hasRecord);
    std::vector<Fault> faults = LayoutFaults(table, size);
    // Appended after the layout faults, since the comparison below goes by position.
    for (const Fault& fault : RecordFaults(table)) faults.push_back(fault);
    std::string said;
    for (const Fault& fault : faults) said += fault.text + "\n";
    // This has to end the test when the counts differ, because the loop below indexes the expected
    // faults with the same i. The joined text shows which faults were found.
    ASSERT_EQ(faults.size(), GetParam().faults.size()) << said;
    for (size_t i = 0; i < faults.size(); ++i) {
        EXPECT_EQ(faults[i].code, GetParam().faults[i].code) << faults[i].text;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with the expected words.
        EXPECT_EQ(faults[i].text.rfind(GetParam().faults[i].text, 0), 0u) << faults[i].text;
    }
    // Without a usable record the CRCs and the program size are not looked at.
    if (table.hasRecord) {
        EXPECT_EQ(table.crc[6], 0x7000u) << "the member CRCs are read as written";
        // The Version1 case leaves the 1000 in the program size field, and the reader must still
        // give -1, for not recorded.
        EXPECT_EQ(table.programSize, table.version == 1 ? -1 : 1000);
    }
}

// The case names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Fields, RecordTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

}  // namespace
