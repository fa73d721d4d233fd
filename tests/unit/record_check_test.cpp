// The start-up check against the producer's record: every kind of damage
// is refused with the one line before anything changes, a sound release
// installs, and a release without a record runs exactly as it always did.
#include <functional>
#include <ostream>

#include "installer/check.h"
#include "installer/release.h"
#include "tests/spec/sizes.h"
#include "tests/unit/fixture.h"

void PrintTo(RecordVerdict verdict, std::ostream* out) {
    static const char* const names[] = {"Matches",          "Absent",           "MagicDamaged",
                                        "TableCrcDiffers",  "OlderWithTableCrc", "VersionUnknown",
                                        "MemberUnreadable", "MemberDiffers"};
    const size_t at = static_cast<size_t>(verdict);
    if (at < sizeof names / sizeof names[0]) *out << names[at];
    else *out << "verdict " << static_cast<int>(verdict);
}

namespace unit {
namespace {

// The check on the release under the program's path, as the driver runs
// it: on the header as read, its table unscrambled and its layout valid.
RecordCheck CheckPlacedRelease() {
    const char* path = M().programPath.c_str();
    int32_t size = -1;
    EXPECT_TRUE(FindFile(path, &size));
    const Handle release = OpenHandle(path);
    EXPECT_GE(release, 0);
    EXPECT_EQ(ReadHandle(release, spec::kHeaderSize, ReleaseHeader), spec::kHeaderSize);
    UnscrambleTable();
    EXPECT_TRUE(ReleaseIsValid(size)) << "the check runs on a valid layout only";
    const RecordCheck check = CheckRecord(release);
    CloseHandle(release);
    return check;
}

// ---- Refusals ---------------------------------------------------------------

// Where the plain table lies in the file, for flipping its bits.
size_t TableByte(int tableOffset) { return static_cast<size_t>(spec::kTableOffset + tableOffset); }

// The record's version set to another value; sealed, so that the table CRC
// still holds and the version alone is what differs from a sound record.
void SetVersion(ReleaseImage& r, uint32_t version) {
    r.SetField(spec::kRecordVersionField, int32_t(version));
    r.SealTable();
}

struct Damage {
    const char* name;
    std::function<void(ReleaseImage&)> apply;
    RecordVerdict verdict;
    int16_t member;  // the member the verdict names, or 0
    std::function<void()> onMachine = nullptr;  // after the release is placed
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

std::vector<Damage> Damages() {
    std::vector<Damage> cases;
    const char* const names[] = {"Member1", "Member2", "Member3", "Member4",  "Member5",  "Member6",
                                 "Member7", "Member8", "Member9", "Member10", "Member11", "Member12"};
    for (int16_t n = 1; n <= 12; ++n)
        cases.push_back({names[n - 1],
                         [n](ReleaseImage& r) {
                             r.FlipBit(static_cast<size_t>(r.MemberOffset(n) + r.MemberLength(n) / 2), 0x10);
                         },
                         RecordMemberDiffers, n});
    cases.push_back({"LastByteOfTheRelease", [](ReleaseImage& r) { r.FlipBit(r.bytes.size() - 1, 0x80); },
                     RecordMemberDiffers, 12});
    cases.push_back({"MemberKey", [](ReleaseImage& r) { r.FlipBit(spec::kMemberKeyBase + 7); }, RecordMemberDiffers, 7});
    cases.push_back({"TableZeroByte", [](ReleaseImage& r) { r.FlipBit(TableByte(100)); }, RecordTableCrcDiffers, 0});
    cases.push_back({"TableProgramSize", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordProgramField)); },
                     RecordTableCrcDiffers, 0});
    // Still inside the file, so only the table CRC can tell.
    cases.push_back({"LastMemberLengthOneLess", [](ReleaseImage& r) { r.SetMemberLength(12, r.MemberLength(12) - 1); },
                     RecordTableCrcDiffers, 0});
    cases.push_back({"RecordMemberCrc", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::RecordCrcField(6))); },
                     RecordTableCrcDiffers, 0});
    cases.push_back({"RecordMemberCrcResealed",
                     [](ReleaseImage& r) {
                         r.FlipBit(TableByte(spec::RecordCrcField(6)));
                         r.SealTable();
                     },
                     RecordMemberDiffers, 6});
    cases.push_back({"RecordTableCrc", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordTableCrcField + 3), 0x40); },
                     RecordTableCrcDiffers, 0});
    // One bit of the version flipped, as damage comes; then versions the
    // producer never wrote under a table CRC that holds, so that nothing
    // but the version can refuse them.
    cases.push_back({"RecordVersionTo7", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordVersionField), 0x04); },
                     RecordVersionUnknown, 0});
    cases.push_back({"RecordVersionHighByte",
                     [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordVersionField + 3), 0x01); },
                     RecordVersionUnknown, 0});
    cases.push_back({"RecordVersion4Sealed", [](ReleaseImage& r) { SetVersion(r, 4); }, RecordVersionUnknown, 0});
    cases.push_back({"RecordVersion0Sealed", [](ReleaseImage& r) { SetVersion(r, 0); }, RecordVersionUnknown, 0});
    cases.push_back({"RecordVersionAllOnesSealed", [](ReleaseImage& r) { SetVersion(r, 0xFFFFFFFFu); },
                     RecordVersionUnknown, 0});
    cases.push_back({"RecordVersion3PlusHighByteSealed", [](ReleaseImage& r) { SetVersion(r, 0x01000003u); },
                     RecordVersionUnknown, 0});
    // The same versions in a record laid out as the older ones are, with no
    // table CRC: only the version keeps them from being checked as one.
    cases.push_back({"RecordVersion0WithoutTableCrc",
                     [](ReleaseImage& r) {
                         r.AddRecord(1);
                         r.SetField(spec::kRecordVersionField, 0);
                     },
                     RecordVersionUnknown, 0});
    cases.push_back({"RecordVersion4WithoutTableCrc",
                     [](ReleaseImage& r) {
                         r.AddRecord(2);
                         r.SetField(spec::kRecordVersionField, 4);
                     },
                     RecordVersionUnknown, 0});
    // A version 3 record whose version alone was damaged to an older one
    // still holds its table CRC, which the older versions leave zero.
    cases.push_back({"RecordVersionTo2", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordVersionField), 0x01); },
                     RecordOlderWithTableCrc, 0});
    cases.push_back({"RecordVersionTo1", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordVersionField), 0x02); },
                     RecordOlderWithTableCrc, 0});
    cases.push_back({"RecordMagicAlone", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordMagicField + 1), 0x20); },
                     RecordMagicDamaged, 0});
    cases.push_back({"RecordMagicLastByte", [](ReleaseImage& r) { r.FlipBit(TableByte(spec::kRecordMagicField + 3), 0x20); },
                     RecordMagicDamaged, 0});
    cases.push_back({"CutInsideTheLastMember", [](ReleaseImage& r) { r.bytes.resize(r.bytes.size() - 3); },
                     RecordMemberUnreadable, 12,
                     // The directory still lists the full size, so the
                     // length test passes and the reads come short.
                     [] { Find(M().programPath)->listedSize = Find(M().programPath)->data.size() + 3; }});
    // Members 1 and 2 take one piece each.
    cases.push_back({"ReadOfAPassFails", [](ReleaseImage&) {}, RecordMemberUnreadable, 3,
                     [] { Inject(Op::ReadPiece, 3, kHalf, M().programPath); }});
    cases.push_back({"SecondPieceOfAMemberFails", [](ReleaseImage&) {}, RecordMemberUnreadable, 9,
                     [] { Inject(Op::ReadPiece, 10, -5, M().programPath); }});
    return cases;
}

class RecordRefusalTest : public InstallerTest, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        members[8] = Pattern(spec::kHostCheckPiece + 1, 9);  // a member of two pieces
        image = BuildRelease(members);
        image.AddRecord();
        GetParam().apply(image);
        PlaceRelease();
    }
};

// The check alone, so that a release refused for another rule than the
// row's fails the row.
TEST_P(RecordRefusalTest, NamesTheRuleAndTheMemberThatRefused) {
    if (GetParam().onMachine) GetParam().onMachine();
    const RecordCheck check = CheckPlacedRelease();
    EXPECT_EQ(check.verdict, GetParam().verdict);
    EXPECT_EQ(check.member, GetParam().member);
}

// An upgrade's old files are there, so the snapshot shows that none of
// them moved; nothing is asked and nothing written but the one line.
TEST_P(RecordRefusalTest, RefusesWithTheOneLineAndChangesNothing) {
    AddOldInstallation();
    if (GetParam().onMachine) GetParam().onMachine();
    auto before = Snapshot();

    EXPECT_EQ(Run("2\r\ny\r\n"), 200);
    EXPECT_EQ(M().output, CrLfLines({"Release file invalid"}));
    EXPECT_TRUE(Requests(Op::FreeSpace).empty()) << "refused before the free space is looked at";
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordRefusalTest, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// ---- What runs ----------------------------------------------------------------

bool SameRequest(const Request& a, const Request& b) {
    return a.op == b.op && a.name == b.name && a.text == b.text && a.handle == b.handle &&
           a.amount == b.amount && a.result == b.result && a.outputAt == b.outputAt;
}

// Runs a new installation of image; returns its log.
std::vector<Request> Install(const ReleaseImage& image, int* exitCode, std::string* output) {
    Reset();
    AddFile(M().programPath, image.bytes);
    M().input = "y\r\n";
    *exitCode = RunInstallerInFake();
    *output = M().output;
    return M().log;
}

// The index of the header read in a log.
size_t HeaderRead(const std::vector<Request>& log) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].op == Op::ReadHandle && log[i].amount == spec::kHeaderSize) return i;
    return log.size();
}

// A sound release of each version installs, and its log is that of the
// same release without the record with the check's requests between the
// header read and the first free-space reading: per member one seek to its
// offset and one read per piece (on the host a quarter of a MiB; the DOS
// request log shows its 16 KiB), an empty member one read of nothing.
// Without the record nothing comes between the two.
TEST_F(InstallerTest, SoundRecordOfEachVersionAddsOnlyTheCheckReads) {
    members[3] = Bytes();
    members[4] = Pattern(spec::kHostCheckPiece, 5);
    members[5] = Pattern(spec::kHostCheckPiece + 1, 6);
    members[6] = Pattern(2 * spec::kHostCheckPiece + 40000, 7);
    const ReleaseImage plain = BuildRelease(members);
    int plainCode;
    std::string plainOutput;
    const std::vector<Request> plainLog = Install(plain, &plainCode, &plainOutput);
    ASSERT_EQ(plainCode, 0) << plainOutput;
    const size_t header = HeaderRead(plainLog);
    ASSERT_LT(header + 1, plainLog.size());
    EXPECT_EQ(plainLog[header + 1].op, Op::FreeSpace) << "no request between the header and the free space";

    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        ReleaseImage recorded = plain;
        recorded.AddRecord(version);
        int code;
        std::string output;
        std::vector<Request> log = Install(recorded, &code, &output);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(output, plainOutput);
        for (int n = 1; n <= 12; ++n) EXPECT_EQ(Find(MemberNames[n - 1])->data, members[n - 1]);

        size_t at = HeaderRead(log) + 1;
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(MemberNames[n - 1]);
            ASSERT_LT(at, log.size());
            EXPECT_EQ(log[at].op, Op::SeekHandle);
            EXPECT_EQ(log[at].amount, recorded.MemberOffset(n));
            ++at;
            int32_t left = recorded.MemberLength(n);
            do {
                int32_t chunk = std::min<int32_t>(left, spec::kHostCheckPiece);
                left -= chunk;
                ASSERT_LT(at, log.size());
                EXPECT_EQ(log[at].op, Op::ReadPiece);
                EXPECT_EQ(log[at].amount, chunk);
                EXPECT_EQ(log[at].result, chunk);
                ++at;
            } while (left != 0);
        }
        log.erase(log.begin() + HeaderRead(log) + 1, log.begin() + at);
        ASSERT_EQ(log.size(), plainLog.size());
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_TRUE(SameRequest(log[i], plainLog[i])) << "request " << i << ": " << OpName(log[i].op);
    }
}

// The states that install, each as the check names it: no record, a sound
// record of each version, and what cannot be told from no record.
TEST_F(InstallerTest, EachStateThatInstallsIsNamed) {
    struct Case {
        const char* name;
        std::function<void(ReleaseImage&)> make;
        RecordVerdict verdict;
    };
    const Case cases[] = {
        {"no record", [](ReleaseImage&) {}, RecordAbsent},
        {"version 1", [](ReleaseImage& r) { r.AddRecord(1); }, RecordMatches},
        {"version 2", [](ReleaseImage& r) { r.AddRecord(2); }, RecordMatches},
        {"version 3", [](ReleaseImage& r) { r.AddRecord(3); }, RecordMatches},
        {"version 1 with a free table byte changed",
         [](ReleaseImage& r) {
             r.AddRecord(1);
             r.FlipBit(TableByte(100));
         },
         RecordMatches},
        {"version 2 without the magic",
         [](ReleaseImage& r) {
             r.AddRecord(2);
             r.FlipBit(TableByte(spec::kRecordMagicField));
         },
         RecordAbsent},
        {"version 4 without the magic under a table CRC that holds",
         [](ReleaseImage& r) {
             r.AddRecord(3);
             r.SetField(spec::kRecordMagicField, 0);
             r.SetField(spec::kRecordVersionField, 4);
             r.SealTable();
         },
         RecordAbsent},
        {"version 3 without the magic and a table CRC that does not hold",
         [](ReleaseImage& r) {
             r.AddRecord(3);
             r.FlipBit(TableByte(spec::kRecordMagicField));
             r.FlipBit(TableByte(100));
         },
         RecordAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ReleaseImage release = image;
        c.make(release);
        AddFile(M().programPath, release.bytes);
        const RecordCheck check = CheckPlacedRelease();
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.member, 0);
        EXPECT_TRUE(RecordAccepts(check));
        if (c.verdict == RecordAbsent) {
            EXPECT_TRUE(Requests(Op::ReadPiece).empty()) << "no member is read without a record";
        }
    }
}

// Versions 1 and 2 carry no table CRC, so what they cover is their members.
TEST_F(InstallerTest, OlderRecordsAreCheckedAsFarAsTheyGo) {
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        ReleaseImage damaged = image, tableOnly = image;
        damaged.AddRecord(version);
        damaged.FlipBit(static_cast<size_t>(damaged.MemberOffset(4)));
        tableOnly.AddRecord(version);
        tableOnly.FlipBit(TableByte(100));
        int code;
        std::string output;
        Install(damaged, &code, &output);
        EXPECT_EQ(code, 200);
        EXPECT_EQ(output, CrLfLines({"Release file invalid"}));
        Install(tableOnly, &code, &output);
        EXPECT_EQ(code, 0) << "a free table byte is beyond what they cover";
    }
}

// Magic gone: another producer's table, or a record damaged beyond what
// its table CRC still holds together. Neither can be told from the other,
// so both install as a release without a record always did.
TEST_F(InstallerTest, DamagedMagicWithMoreDamageInTheTableCountsAsNoRecord) {
    image.AddRecord();
    image.FlipBit(TableByte(spec::kRecordMagicField + 1), 0x20);
    image.FlipBit(TableByte(100));
    image.FlipBit(static_cast<size_t>(image.MemberOffset(2)));
    int code;
    std::string output;
    std::vector<Request> log = Install(image, &code, &output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(log[HeaderRead(log) + 1].op, Op::FreeSpace);
}

}  // namespace
}  // namespace unit
