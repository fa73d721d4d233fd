// Which files the backup counts as a made archive: a table of archive
// images that PKZIP might leave, whole, cut short or damaged, each run
// through a level-1 upgrade. Anything but a whole archive brings the
// problem prompt, where A keeps the old installation and C goes on. Each
// refused image names the rule that refuses it, and differs from a whole
// archive in that rule alone wherever the other rules allow.
#include <ostream>

#include "tests/fake/zip_image.h"
#include "tests/spec/sizes.h"
#include "tests/spec/texts.h"
#include "tests/unit/fixture.h"
#include "upgrade/archive.h"

void PrintTo(ArchiveVerdict verdict, std::ostream* out) {
    static const char* const names[] = {
        "Whole",           "Missing",           "TooShort",          "NoEndRecord",
        "CommentNotAtEnd", "NoEntries",         "DirectoryTooSmall", "DirectoryTooLarge",
        "DirectoryNotAdjacent", "NoDirectorySignature", "ReadFailed"};
    if (verdict >= 0 && verdict < static_cast<int>(sizeof names / sizeof names[0])) *out << names[verdict];
    else *out << "verdict " << static_cast<int>(verdict);
}

namespace unit {
namespace {

using spec::CfgProblem;
using spec::kArchiveTailMax;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

ZipImage Backup(const std::string& comment = "") {
    return BuildZip({{"ZELVANE.AUT", Text("exported\r\n")},
                     {"NODE1.DSI", Pattern(3000, 0x41)},
                     {"ZV01\xFF.131", Pattern(700, 0x17)}},
                    comment);
}

Bytes Cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// Patches one field of the backup's end record.
Bytes Patched(size_t offset, int width, int64_t delta) {
    ZipImage zip = Backup();
    zip.SetEndField(offset, width, static_cast<uint32_t>(zip.EndField(offset, width) + delta));
    return zip.bytes;
}

// A whole archive of one member, sized to the byte.
Bytes WholeOfSize(size_t size) {
    const std::string name = "USERS.DAT";
    size_t overhead = 30 + 46 + 22 + 2 * name.size();
    Bytes zip = BuildZip({{name, Pattern(size - overhead, 0x5C)}}).bytes;
    EXPECT_EQ(zip.size(), size);
    return zip;
}

struct ArchiveCase {
    const char* name;
    Bytes image;
    ArchiveVerdict verdict;
    uint8_t attributes = kAttributeArchive;
    bool left = true;  // false: the archiver leaves nothing
};

// One member with an empty name: its directory is exactly one entry of the
// smallest size.
ZipImage Nameless() { return BuildZip({{"", Pattern(200, 0x3A)}}); }

// The nameless archive with its one entry a byte short, the end record
// naming the shorter directory in its right place.
Bytes DirectoryShorterThanOneEntry() {
    ZipImage zip = Nameless();
    zip.bytes.erase(zip.bytes.begin() + static_cast<ptrdiff_t>(zip.endStart) - 1);
    --zip.endStart;
    zip.SetEndField(kEndDirectorySize, 4, static_cast<uint32_t>(zip.endStart - zip.directoryStart));
    return zip.bytes;
}

// The directory and end record alone, the directory from the file's first
// byte: as far as the check reads, a whole archive.
Bytes DirectoryFromTheFirstByte() {
    ZipImage zip = Nameless();
    Bytes bytes(zip.bytes.begin() + static_cast<ptrdiff_t>(zip.directoryStart), zip.bytes.end());
    zip.bytes = bytes;
    zip.endStart -= zip.directoryStart;
    zip.SetEndField(kEndDirectoryStart, 4, 0);
    return zip.bytes;
}

std::vector<ArchiveCase> Cases() {
    const ZipImage backup = Backup();
    const Bytes empty = BuildZip({}).bytes;  // the end record alone
    ZipImage inner = BuildZip({{"USERS.DAT", Pattern(500, 0x22)}});
    ZipImage nested = BuildZip({{"ZELVANE.AUT", Text("exported\r\n")}, {"INNER.ZIP", inner.bytes}});

    ZipImage onLocalHeader = Backup();
    onLocalHeader.SetEndField(kEndDirectoryStart, 4, 0);
    onLocalHeader.SetEndField(kEndDirectorySize, 4, static_cast<uint32_t>(onLocalHeader.endStart));
    ZipImage beforeStart = Backup();
    beforeStart.SetEndField(kEndDirectorySize, 4, static_cast<uint32_t>(beforeStart.endStart + 1));
    beforeStart.SetEndField(kEndDirectoryStart, 4, 0xFFFFFFFFu);
    ZipImage pastEnd = Backup();
    pastEnd.SetEndField(kEndDirectoryStart, 4, static_cast<uint32_t>(pastEnd.bytes.size() + 100));
    // A comment length that claims one byte more than follows, and a byte
    // after the record (a comment length one short).
    const Bytes commentOneLonger = Patched(kEndCommentLength, 2, 1);
    // A comment that ends in an end record of no entries with an empty
    // comment: that one is the nearest to the end, and decides.
    const std::string recordInComment = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    Bytes byteAfter = backup.bytes;
    byteAfter.push_back(0);

    return {
        {"Whole", backup.bytes, ArchiveWhole},
        {"WholeWithComment", Backup("Zelvane 1.31 backup").bytes, ArchiveWhole},
        // The tail read holds the end record and a comment of up to 1 KiB;
        // each comparison of the check is met just inside, at and past its
        // edge.
        {"CommentOf1023Bytes", Backup(std::string(1023, 'c')).bytes, ArchiveWhole},
        {"CommentOfOneKilobyte", Backup(std::string(1024, 'c')).bytes, ArchiveWhole},
        {"CommentLongerThanTheTailRead", Backup(std::string(1025, 'c')).bytes, ArchiveNoEndRecord},
        {"WholeOf1045Bytes", WholeOfSize(1045), ArchiveWhole},
        {"WholeOfTheTailReadExactly", WholeOfSize(kArchiveTailMax), ArchiveWhole},
        {"WholeOf1047Bytes", WholeOfSize(1047), ArchiveWhole},
        {"EntryCountWithLowByteZero", Patched(kEndEntries, 2, 256 - 3), ArchiveWhole},
        {"DirectoryOfOneNamelessEntry", Nameless().bytes, ArchiveWhole},
        {"DirectoryShorterThanOneEntry", DirectoryShorterThanOneEntry(), ArchiveDirectoryTooSmall},
        {"DirectoryFromTheFirstByte", DirectoryFromTheFirstByte(), ArchiveWhole},
        {"WholeOf16384Bytes", WholeOfSize(16384), ArchiveWhole},
        {"WholeOf16385Bytes", WholeOfSize(16385), ArchiveWhole},
        {"NoArchiveLeft", Bytes(), ArchiveMissing, kAttributeArchive, false},
        {"HiddenArchive", backup.bytes, ArchiveMissing, static_cast<uint8_t>(kAttributeArchive | kAttributeHidden)},
        {"DirectoryOfTheArchivesName", Bytes(), ArchiveMissing, kAttributeDirectory},
        {"CutByOneByte", Cut(backup.bytes, backup.bytes.size() - 1), ArchiveNoEndRecord},
        {"CutByTheEndRecord", Cut(backup.bytes, backup.bytes.size() - 22), ArchiveNoEndRecord},
        {"CutInsideTheDirectory", Cut(backup.bytes, backup.directoryStart + 50), ArchiveNoEndRecord},
        {"CutInsideTheFirstEntry", Cut(backup.bytes, 40), ArchiveNoEndRecord},
        // The last member is a whole archive of its own: its end record
        // lies at the end, but names a directory that is not there.
        {"CutAfterAStoredArchive", Cut(nested.bytes, nested.directoryStart), ArchiveDirectoryNotAdjacent},
        {"BytesAfterTheEndRecord", byteAfter, ArchiveCommentNotAtEnd},
        {"CommentLengthOneMoreThanFollows", commentOneLonger, ArchiveCommentNotAtEnd},
        {"EndRecordAtTheEndOfTheComment", Backup(recordInComment).bytes, ArchiveNoEntries},
        {"DirectoryPastTheEnd", pastEnd.bytes, ArchiveDirectoryNotAdjacent},
        // Only a size that wraps the subtraction below zero meets the
        // start: no start field can isolate this rule in a file under 4 GiB.
        {"DirectoryBeforeTheStart", beforeStart.bytes, ArchiveDirectoryTooLarge},
        // The directory's start stays on its first entry; only where it
        // ends moves.
        {"DirectoryEndingBeforeTheRecord", Patched(kEndDirectorySize, 4, -1), ArchiveDirectoryNotAdjacent},
        {"DirectoryEndingAfterTheRecord", Patched(kEndDirectorySize, 4, 1), ArchiveDirectoryNotAdjacent},
        {"DirectoryOnALocalHeader", onLocalHeader.bytes, ArchiveNoDirectorySignature},
        {"NoEntries", Patched(kEndEntries, 2, -3), ArchiveNoEntries},
        {"EmptyFile", Bytes(), ArchiveTooShort},
        {"TwentyOneBytes", Cut(empty, 21), ArchiveTooShort},
        {"EndRecordAlone", empty, ArchiveNoEntries},
        {"EndRecordAloneClaimingOneEntry",
         [&] { ZipImage z = BuildZip({}); z.SetEndField(kEndEntries, 2, 1); return z.bytes; }(),
         ArchiveDirectoryTooSmall},
        {"EndRecordWithAOneByteComment", BuildZip({}, "c").bytes, ArchiveNoEntries},
        {"TextFile", Text("PKZIP: Disk full, archive not written.\r\n"), ArchiveNoEndRecord},
        {"ReadOnlyWholeArchive", backup.bytes, ArchiveReadFailed, static_cast<uint8_t>(kAttributeArchive | kAttributeReadOnly)},
    };
}

// What PKZIP leaves of the case under the archive's name.
void Leave(const ArchiveCase& c) {
    if (!c.left) return;
    if (c.attributes & kAttributeDirectory) AddDirectory("OLD-CFG.ZIP");
    else AddFile("OLD-CFG.ZIP", c.image, c.attributes);
}

class ArchiveCheckTest : public InstallerTest, public ::testing::WithParamInterface<ArchiveCase> {
protected:
    // A fresh old installation whose PKZIP leaves the case's image.
    void Prepare() {
        InstallerTest::SetUp();
        PlaceRelease();
        AddOldInstallation();
        AddFile("POINTS.DSI", std::string("dsi"));
        const ArchiveCase& c = GetParam();
        M().child = [c](const std::string&, const std::string& commandLine) {
            if (commandLine == "/c ZV EXPORT ZELVANE.AUT") AddFile("ZELVANE.AUT", std::string("exported\r\n"));
            if (commandLine.compare(0, 21, "/c PKZIP OLD-CFG.ZIP ") == 0) Leave(c);
        };
    }
    void SetUp() override { Prepare(); }

    // Between the archiver's end and the next line the installer only
    // reads the archive: its tail, at most 1,046 bytes, and the directory's
    // first signature, 4 bytes, with the file closed again.
    void ExpectTheCheckOnlyRead() {
        const std::vector<Request>& log = M().log;
        size_t at = 0;
        while (at < log.size() && !(log[at].op == Op::RunProgram && log[at].text.find("PKZIP") != std::string::npos))
            ++at;
        ASSERT_LT(at, log.size());
        int opened = 0, closed = 0, reads = 0;
        for (++at; at < log.size() && log[at].op != Op::WriteLine; ++at) {
            const Request& r = log[at];
            switch (r.op) {
            case Op::FindFile: break;
            case Op::OpenHandle: opened += r.result >= 0; break;
            case Op::CloseHandle: ++closed; break;
            case Op::SeekHandle: break;
            case Op::ReadHandle:
                ++reads;
                if (reads == 1) EXPECT_LE(r.amount, static_cast<int32_t>(kArchiveTailMax));
                else EXPECT_EQ(r.amount, 4);
                break;
            default: ADD_FAILURE() << "the check asked for " << OpName(r.op) << " " << r.name;
            }
        }
        EXPECT_EQ(opened, closed);
        EXPECT_LE(reads, 2);
    }
};

// The image alone, so that a refusal for another rule than the row's
// fails the row.
TEST_P(ArchiveCheckTest, NamesTheRuleThatRefusedTheImage) {
    Leave(GetParam());
    EXPECT_EQ(CheckArchive("OLD-CFG.ZIP"), GetParam().verdict);
}

TEST_P(ArchiveCheckTest, OnlyAWholeArchiveCountsAsMade) {
    const ArchiveCase& c = GetParam();
    if (c.verdict == ArchiveWhole) {
        EXPECT_EQ(Run("1\r\ny\r\n"), 0);
        EXPECT_EQ(Count(M().output, "*** Unable"), 0u) << M().output;
        ExpectTheCheckOnlyRead();
        EXPECT_EQ(Find("OLD-CFG.ZIP")->data, c.image);
        return;
    }
    {
        SCOPED_TRACE("answered A");
        EXPECT_EQ(Run("1\r\na\r\n"), 200);
        EXPECT_EQ(Count(M().output, CfgProblem), 1u) << M().output;
        EXPECT_EQ(After(M().output, CfgProblem), "\r\nZelvane installation aborted.\r\n");
        ExpectTheCheckOnlyRead();
        for (const std::string& name : OldProgramFiles) EXPECT_TRUE(Exists(name)) << name;
        if (c.left) {
            ASSERT_NE(Find("OLD-CFG.ZIP"), nullptr) << "the archive stays where the archiver left it";
            EXPECT_EQ(Find("OLD-CFG.ZIP")->data, c.image);
        }
        EXPECT_TRUE(Requests(Op::CreateHandle).empty());
    }
    Prepare();
    {
        SCOPED_TRACE("answered C");
        EXPECT_EQ(Run("1\r\nc\r\ny\r\n"), 0);
        EXPECT_EQ(Count(M().output, CfgProblem), 1u);
        const std::string goesOn =
            std::string("\r\nInstallation continuing, disregarding problem.\r\n\r\n\r\n\r\n") + LastChance;
        EXPECT_EQ(After(M().output, CfgProblem).substr(0, goesOn.size()), goesOn);
        if (c.left) {
            EXPECT_EQ(Find("OLD-CFG.ZIP")->data, c.image);
        }
        EXPECT_NE(M().output.find(Phase2), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ArchiveCheckTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ArchiveCase>& info) {
                             return std::string(info.param.name);
                         });

// A read that brings less than asked (a device error part way) counts as
// no archive, whether of the tail or of the directory's first signature,
// and so does an archive that cannot be opened.
struct ReadFaultCase {
    const char* name;
    Op op;
    int nth;
    int32_t value;
};

class ArchiveReadFaultTest : public InstallerTest, public ::testing::WithParamInterface<ReadFaultCase> {};

TEST_P(ArchiveReadFaultTest, AFailedReadCountsAsNoArchive) {
    const ReadFaultCase& fault = GetParam();
    AddFile("OLD-CFG.ZIP", SmallZip());
    ASSERT_EQ(CheckArchive("OLD-CFG.ZIP"), ArchiveWhole);
    Inject(fault.op, fault.nth, fault.value, "OLD-CFG.ZIP");
    EXPECT_EQ(CheckArchive("OLD-CFG.ZIP"), ArchiveReadFailed);
    EXPECT_TRUE(M().handles.empty()) << "the archive is closed again";

    Reset();
    PlaceRelease();
    AddOldInstallation();
    SetChild();
    Inject(fault.op, fault.nth, fault.value, "OLD-CFG.ZIP");
    EXPECT_EQ(Run("1\r\na\r\n"), 200);
    EXPECT_EQ(Count(M().output, CfgProblem), 1u) << M().output;
    for (const std::string& name : OldProgramFiles) EXPECT_TRUE(Exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveReadFaultTest,
                         // SmallZip is 130 bytes, all of them in the tail read.
                         ::testing::Values(ReadFaultCase{"TailHalfRead", Op::ReadHandle, 1, kHalf},
                                           ReadFaultCase{"TailReadOneByteShort", Op::ReadHandle, 1, 129},
                                           ReadFaultCase{"SignatureReadOneByteShort", Op::ReadHandle, 2, 3},
                                           ReadFaultCase{"SignatureReadFailing", Op::ReadHandle, 2, -5},
                                           ReadFaultCase{"OpenRefused", Op::OpenHandle, 1, -5}),
                         [](const ::testing::TestParamInfo<ReadFaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace unit
