// Directory services against real files: the search with attribute 20h,
// rename that never replaces, the DOS time stamp, and free space.
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/layout.h"

using Directory = ScratchDirectory;

namespace {

struct FindCase {
    Mark mark;
    bool found;
};

const FindCase FindCases[] = {
    {Mark::Plain, true},          {Mark::ModeReadOnly, true}, {Mark::XattrReadOnly, true},
    {Mark::Archive, true},        {Mark::Hidden, false},      {Mark::System, false},
    {Mark::Directory, false},
};

}  // namespace

TEST_F(Directory, FindFileListsOrdinaryFilesOnly) {
    for (const FindCase& c : FindCases) {
        SCOPED_TRACE(MarkName(c.mark));
        std::filesystem::remove_all("ZV.EXE");
        MAKE_OR_RETURN("ZV.EXE", c.mark, "12345");
        int32_t size = -7;
        EXPECT_EQ(FindFile("ZV.EXE", &size), c.found);
        EXPECT_EQ(size, c.found ? 5 : -7) << "the size is given only for a found file";
    }
}

TEST_F(Directory, FindFileOfAMissingNameOrAFullPath) {
    int32_t size = 0;
    EXPECT_FALSE(FindFile("MISSING.DAT", &size));
    EXPECT_FALSE(FindFile("NODIR/MISSING.DAT", &size));
    MAKE_OR_RETURN("ZV-1057B.EXE", Mark::Plain, "release");
    EXPECT_TRUE(FindFile((path_ + "/zv-1057b.exe").c_str(), &size));
    EXPECT_EQ(size, 7);
}

// Sizes beyond the signed 32-bit range are listed as the largest one, so
// that no sum of sizes turns negative.
TEST_F(Directory, FindFileClampsHugeSizes) {
    const off_t Sizes[] = {2147483647LL, 2147483648LL, 5000000000LL};
    for (off_t bytes : Sizes) {
        SCOPED_TRACE(bytes);
        int fd = open("HUGE.DAT", O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, bytes), 0) << "a sparse file is needed";
        close(fd);
        int32_t size = 0;
        EXPECT_TRUE(FindFile("HUGE.DAT", &size));
        EXPECT_EQ(size, 2147483647);
    }
}

namespace {

struct RenameCase {
    const char* what;
    std::vector<const char*> present;  // files made before, content = name
    const char* from;
    const char* to;
    bool renamed;
    std::vector<std::string> after;  // directory afterwards
};

const RenameCase RenameCases[] = {
    {"free target", {"NODELIST.AUT"}, "NODELIST.AUT", "ZVNL.AUT", true, {"ZVNL.AUT"}},
    {"existing target", {"NODELIST.AUT", "ZVNL.AUT"}, "NODELIST.AUT", "ZVNL.AUT", false,
     {"NODELIST.AUT", "ZVNL.AUT"}},
    {"target differing in case", {"NODELIST.AUT", "zvnl.aut"}, "NODELIST.AUT", "ZVNL.AUT", false,
     {"NODELIST.AUT", "zvnl.aut"}},
    {"the same file in another case", {"nodelist.aut"}, "nodelist.aut", "NODELIST.AUT", false,
     {"nodelist.aut"}},
    {"missing source", {}, "NODELIST.AUT", "ZVNL.AUT", false, {}},
};

}  // namespace

TEST_F(Directory, RenameNeverReplacesAFile) {
    for (const RenameCase& c : RenameCases) {
        SCOPED_TRACE(c.what);
        for (const std::string& entry : Entries()) unlink(entry.c_str());
        for (const char* name : c.present) MAKE_OR_RETURN(name, Mark::Plain, name);
        EXPECT_EQ(RenameFile(c.from, c.to), c.renamed);
        EXPECT_EQ(Entries(), c.after);
        // Every file keeps its content; a renamed one carries it along.
        for (const char* name : c.present) {
            std::string now = c.renamed && std::string(name) == c.from ? c.to : name;
            EXPECT_EQ(ReadFile(now), name);
        }
    }
}

namespace {

// 19 February 1992, 01:01:00 as DOS packs it, seen in different zones.
using spec::kStampDate;
using spec::kStampTime;
const time_t kAsUtc = 698461260;  // 1992-02-19 01:01:00 UTC

struct ZoneCase {
    const char* zone;
    time_t expected;
};

const ZoneCase Zones[] = {
    {"UTC0", kAsUtc},
    {"EST5", kAsUtc + 5 * 3600},
    {"JST-9", kAsUtc - 9 * 3600},
};

// Sets TZ for one scope and puts the old one back.
class Zone {
public:
    explicit Zone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST_F(Directory, StampFileSetsTheLocalTime) {
    for (const ZoneCase& c : Zones) {
        SCOPED_TRACE(c.zone);
        Zone zone(c.zone);
        MAKE_OR_RETURN("MEMBER.DAT", Mark::Plain, "member bytes");
        StampFile("MEMBER.DAT", kStampDate, kStampTime);
        EXPECT_EQ(ModifiedAt("MEMBER.DAT"), c.expected);
        EXPECT_EQ(ReadFile("MEMBER.DAT"), "member bytes");
    }
}

TEST_F(Directory, StampFileLeavesReadOnlyFilesAndDirectoriesAlone) {
    const Mark Marks[] = {Mark::ModeReadOnly, Mark::XattrReadOnly, Mark::SambaReadOnly,
                           Mark::Directory};
    for (Mark mark : Marks) {
        SCOPED_TRACE(MarkName(mark));
        std::filesystem::remove_all("KEEP.DAT");
        MAKE_OR_RETURN("KEEP.DAT", mark, "kept");
        SetModified("KEEP.DAT", 1000000000);
        StampFile("KEEP.DAT", kStampDate, kStampTime);
        EXPECT_EQ(ModifiedAt("KEEP.DAT"), 1000000000);
    }
    StampFile("MISSING.DAT", kStampDate, kStampTime);
    EXPECT_FALSE(Exists("MISSING.DAT"));
}

TEST_F(Directory, FreeSpaceOfTheCurrentDriveIsPositive) { EXPECT_GT(FreeSpace(), 0); }
