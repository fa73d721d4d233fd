// Which files the backup counts as a made archive: a table of archive
// images that PKZIP might leave, whole, cut short or damaged, each run
// through a level-1 upgrade. Anything but a whole archive brings the
// problem prompt, where A keeps the old installation and C goes on.
#include "tests/fake/zip_image.h"
#include "tests/spec/sizes.h"
#include "tests/spec/texts.h"
#include "tests/unit/fixture.h"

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
    bool made;
    uint8_t attributes = kAttributeArchive;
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

    return {
        {"Whole", backup.bytes, true},
        {"WholeWithComment", Backup("Zelvane 1.31 backup").bytes, true},
        // The tail read holds the end record and a comment of up to 1 KiB;
        // each comparison of the check is met just inside, at and past its
        // edge.
        {"CommentOf1023Bytes", Backup(std::string(1023, 'c')).bytes, true},
        {"CommentOfOneKilobyte", Backup(std::string(1024, 'c')).bytes, true},
        {"CommentLongerThanTheTailRead", Backup(std::string(1025, 'c')).bytes, false},
        {"WholeOf1045Bytes", WholeOfSize(1045), true},
        {"WholeOfTheTailReadExactly", WholeOfSize(kArchiveTailMax), true},
        {"WholeOf1047Bytes", WholeOfSize(1047), true},
        {"EntryCountWithLowByteZero", Patched(kEndEntries, 2, 256 - 3), true},
        {"DirectoryOfOneNamelessEntry", Nameless().bytes, true},
        {"DirectoryShorterThanOneEntry", DirectoryShorterThanOneEntry(), false},
        {"DirectoryFromTheFirstByte", DirectoryFromTheFirstByte(), true},
        {"WholeOf16384Bytes", WholeOfSize(16384), true},
        {"WholeOf16385Bytes", WholeOfSize(16385), true},
        {"CutByOneByte", Cut(backup.bytes, backup.bytes.size() - 1), false},
        {"CutByTheEndRecord", Cut(backup.bytes, backup.bytes.size() - 22), false},
        {"CutInsideTheDirectory", Cut(backup.bytes, backup.directoryStart + 50), false},
        {"CutInsideTheFirstEntry", Cut(backup.bytes, 40), false},
        // The last member is a whole archive of its own: its end record
        // lies at the end, but names a directory that is not there.
        {"CutAfterAStoredArchive", Cut(nested.bytes, nested.directoryStart), false},
        {"BytesAfterTheEndRecord", [&] { Bytes b = backup.bytes; b.push_back(0); return b; }(), false},
        {"DirectoryPastTheEnd", pastEnd.bytes, false},
        {"DirectoryBeforeTheStart", beforeStart.bytes, false},
        {"DirectoryEndingBeforeTheRecord", Patched(kEndDirectoryStart, 4, -1), false},
        {"DirectoryOnALocalHeader", onLocalHeader.bytes, false},
        {"NoEntries", Patched(kEndEntries, 2, -3), false},
        {"EmptyFile", Bytes(), false},
        {"TwentyOneBytes", Cut(empty, 21), false},
        {"EndRecordAlone", empty, false},
        {"EndRecordAloneClaimingOneEntry",
         [&] { ZipImage z = BuildZip({}); z.SetEndField(kEndEntries, 2, 1); return z.bytes; }(), false},
        {"EndRecordWithAOneByteComment", BuildZip({}, "c").bytes, false},
        {"TextFile", Text("PKZIP: disk full\r\n"), false},
        {"ReadOnlyWholeArchive", backup.bytes, false, static_cast<uint8_t>(kAttributeArchive | kAttributeReadOnly)},
    };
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
            if (commandLine.compare(0, 21, "/c PKZIP OLD-CFG.ZIP ") == 0)
                AddFile("OLD-CFG.ZIP", c.image, c.attributes);
        };
    }
    void SetUp() override { Prepare(); }

    // Between the archiver's end and the next line the installer only
    // reads the archive: one small buffer and the directory's first
    // signature, with the file closed again.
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
                EXPECT_LE(r.amount, static_cast<int32_t>(kArchiveTailMax));
                break;
            default: ADD_FAILURE() << "the check asked for " << OpName(r.op) << " " << r.name;
            }
        }
        EXPECT_EQ(opened, closed);
        EXPECT_LE(reads, 2);
    }
};

TEST_P(ArchiveCheckTest, OnlyAWholeArchiveCountsAsMade) {
    const ArchiveCase& c = GetParam();
    if (c.made) {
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
        ASSERT_NE(Find("OLD-CFG.ZIP"), nullptr) << "the archive stays where the archiver left it";
        EXPECT_EQ(Find("OLD-CFG.ZIP")->data, c.image);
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
        EXPECT_EQ(Find("OLD-CFG.ZIP")->data, c.image);
        EXPECT_NE(M().output.find(Phase2), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ArchiveCheckTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ArchiveCase>& info) {
                             return std::string(info.param.name);
                         });

// A read of the tail that brings less than asked (a device error part way)
// counts as no archive.
class ArchiveReadFaultTest : public InstallerTest {};

TEST_F(ArchiveReadFaultTest, AShortReadOfTheTailCountsAsNoArchive) {
    PlaceRelease();
    AddOldInstallation();
    SetChild();
    Inject(Op::ReadHandle, 1, kHalf, "OLD-CFG.ZIP");
    EXPECT_EQ(Run("1\r\na\r\n"), 200);
    EXPECT_EQ(Count(M().output, CfgProblem), 1u) << M().output;
    for (const std::string& name : OldProgramFiles) EXPECT_TRUE(Exists(name)) << name;
}

}  // namespace
}  // namespace unit
