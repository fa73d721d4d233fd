// Directory services against real files: the search with attribute 20h
// and the one that sees every file, rename that never replaces (also where
// the file system refuses the request for it), the DOS time stamp, the
// flush, and free space.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/layout.h"

namespace {

// While set, renameat2 answers with this error instead of asking the
// kernel, as a file system that does not know RENAME_NOREPLACE does; and
// unlink of this one name fails with EPERM.
int gRenameRefusal = 0;
const char* gUnlinkRefusedFor = nullptr;
// The flush's requests, counted instead of made.
int gSyncfsCalls = 0, gSyncCalls = 0, gSyncfsOfCurrent = 0;

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsCurrentDirectory(int fd) {
    struct stat open, current;
    return fstat(fd, &open) == 0 && stat(".", &current) == 0 && open.st_dev == current.st_dev &&
           open.st_ino == current.st_ino;
}

}  // namespace

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned int flags) noexcept {
    if (gRenameRefusal != 0) {
        errno = gRenameRefusal;
        return -1;
    }
    using Function = int (*)(int, const char*, int, const char*, unsigned int);
    static Function real = Real<Function>("renameat2");
    return real(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int unlink(const char* path) noexcept {
    if (gUnlinkRefusedFor != nullptr && strcmp(path, gUnlinkRefusedFor) == 0) {
        errno = EPERM;
        return -1;
    }
    using Function = int (*)(const char*);
    static Function real = Real<Function>("unlink");
    return real(path);
}

extern "C" int syncfs(int fd) noexcept {
    ++gSyncfsCalls;
    if (IsCurrentDirectory(fd)) ++gSyncfsOfCurrent;
    return 0;
}

extern "C" void sync() noexcept { ++gSyncCalls; }

using Directory = ScratchDirectory;

namespace {

struct FindCase {
    Mark mark;
    bool found;
};

// Neither kind of read-only mark nor the archive mark keeps a file out of the search. Hidden and
// system files and directories are passed over.
const FindCase FindCases[] = {
    {Mark::Plain, true},          {Mark::ModeReadOnly, true}, {Mark::XattrReadOnly, true},
    {Mark::Archive, true},        {Mark::Hidden, false},      {Mark::System, false},
    {Mark::Directory, false},
};

}  // namespace

TEST_F(Directory, FindFileListsOrdinaryFilesOnly) {
    for (const FindCase& c : FindCases) {
        SCOPED_TRACE(MarkName(c.mark));
        // Takes away the entry of the case before, whether file or directory, so that no mode or
        // attribute carries over.
        std::filesystem::remove_all("ZV.EXE");
        MAKE_OR_RETURN("ZV.EXE", c.mark, "12345");
        // No file has a size of -7, so finding it unchanged shows that a failed search left the
        // variable alone.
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
    // The file was made in capitals and is looked up in small letters, so the match must ignore
    // case as well as accept a full path.
    EXPECT_TRUE(FindFile((path_ + "/zv-1057b.exe").c_str(), &size));
    EXPECT_EQ(size, 7);
}

// Sizes beyond the signed 32-bit range are listed as the largest one, so
// that no sum of sizes turns negative.
TEST_F(Directory, FindFileClampsHugeSizes) {
    // The first size is the largest that fits and is listed as it is; the second is one byte more
    // and is already clamped.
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

// A target counts as existing if its name matches in any case. That also refuses renaming a file
// to its own name in other letters, since the file itself is then the match.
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
            // Each file's content is its first name, which identifies it after a move. With the
            // free target, ZVNL.AUT must hold the text NODELIST.AUT; in a refused case every file
            // is read under its old name.
            std::string now = c.renamed && std::string(name) == c.from ? c.to : name;
            EXPECT_EQ(ReadFile(now), name);
        }
    }
}

namespace {

// What stands at the target of a rename that must fail.
struct TakenCase {
    const char* what;
    std::function<void()> make;  // makes OLD-CFG.Z01 (or a spelling of it)
};

const TakenCase TakenCases[] = {
    {"an ordinary file", [] { WriteFile("OLD-CFG.Z01", "taken"); }},
    {"a file in another case", [] { WriteFile("old-cfg.z01", "taken"); }},
    {"a read-only file", [] { WriteFile("OLD-CFG.Z01", "taken", 0444); }},
    {"a hidden file", [] { WriteFile("OLD-CFG.Z01", "taken"); setxattr("OLD-CFG.Z01", "user.DOSATTRIB", "0x22", 4, 0); }},
    {"a directory", [] { mkdir("OLD-CFG.Z01", 0755); }},
    {"a directory holding a file", [] {
         mkdir("OLD-CFG.Z01", 0755);
         WriteFile("OLD-CFG.Z01/INSIDE.DAT", "inside");
     }},
    {"a dangling link", [] { symlink("NOWHERE.DAT", "OLD-CFG.Z01"); }},
    {"a link to a file", [] {
         WriteFile("ELSEWHERE.DAT", "elsewhere");
         symlink("ELSEWHERE.DAT", "OLD-CFG.Z01");
     }},
    {"a named pipe", [] { mkfifo("OLD-CFG.Z01", 0644); }},
};

// Every entry of the directory with its type, content or link text.
std::string Listing() {
    std::string listing;
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(".")) {
        std::string name = entry.path().string();
        listing += name;
        if (entry.is_symlink())
            listing += " -> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            listing += ": " + ReadFile(name);
        else if (entry.is_directory())
            listing += "/";
        else
            listing += " (special)";
        listing += "\n";
    }
    return listing;
}

struct Refusal {
    const char* what;
    int error;  // what renameat2 answers; 0 for the kernel's own answer
};

const Refusal Refusals[] = {
    {"RENAME_NOREPLACE", 0},
    {"link and unlink where the file system refuses the flag", EINVAL},
    {"link and unlink where the kernel has no renameat2", ENOSYS},
};

}  // namespace

// Whatever has the target's name, in any case, stays, and so does the
// file to be renamed: DOS renames onto no entry at all, and so do both
// ways of renaming here.
TEST_F(Directory, RenameNeverReplacesAnyEntryByEitherWay) {
    for (const Refusal& way : Refusals) {
        for (const TakenCase& c : TakenCases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
            WriteFile("OLD-CFG.ZIP", "earlier archive");
            c.make();
            const std::string before = Listing();
            gRenameRefusal = way.error;
            EXPECT_FALSE(RenameFile("OLD-CFG.ZIP", "OLD-CFG.Z01"));
            gRenameRefusal = 0;
            EXPECT_EQ(Listing(), before);
        }
    }
}

// A rename the file system refuses for another reason than the flag (a
// file it will not let go, EPERM) is not made another way.
TEST_F(Directory, RenameRefusedForAnotherReasonIsNotMadeAnotherWay) {
    for (int error : {EPERM, EACCES, EXDEV}) {
        SCOPED_TRACE(strerror(error));
        for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
        WriteFile("OLD-CFG.ZIP", "earlier archive");
        gRenameRefusal = error;
        EXPECT_FALSE(RenameFile("OLD-CFG.ZIP", "OLD-CFG.Z01"));
        gRenameRefusal = 0;
        EXPECT_EQ(Listing(), "./OLD-CFG.ZIP: earlier archive\n");
    }
}

// Both ways move the entry itself, a link as a link, and leave one name.
TEST_F(Directory, RenameByEitherWayMovesTheEntry) {
    for (const Refusal& way : Refusals) {
        for (bool link : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (link ? ", a link" : ", a file"));
            for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
            if (link)
                ASSERT_EQ(symlink("NOWHERE.DAT", "old-cfg.zip"), 0);
            else
                WriteFile("old-cfg.zip", "earlier archive");
            gRenameRefusal = way.error;
            EXPECT_TRUE(RenameFile("OLD-CFG.ZIP", "OLD-CFG.Z01"));
            gRenameRefusal = 0;
            EXPECT_EQ(Listing(), link ? "./OLD-CFG.Z01 -> NOWHERE.DAT\n" : "./OLD-CFG.Z01: earlier archive\n");
        }
    }
}

// Where the flag is refused and the link fails too (a file system with no
// hard links; here a missing directory on the way), the rename fails and
// nothing moves. Where the link is made but the old name will not go, the
// new name goes again and the rename fails.
TEST_F(Directory, RenameFallbackThatCannotFinishChangesNothing) {
    WriteFile("OLD-CFG.ZIP", "earlier archive");
    mkdir("SUB", 0755);
    gRenameRefusal = EINVAL;
    EXPECT_FALSE(RenameFile("OLD-CFG.ZIP", "SUB/NEW/OLD-CFG.Z01")) << "the link fails";
    gUnlinkRefusedFor = "OLD-CFG.ZIP";
    EXPECT_FALSE(RenameFile("OLD-CFG.ZIP", "OLD-CFG.Z01"));
    gUnlinkRefusedFor = nullptr;
    gRenameRefusal = 0;
    EXPECT_EQ(Listing(), "./OLD-CFG.ZIP: earlier archive\n./SUB/\n");
}

namespace {

struct AnyCase {
    Mark mark;
    bool found;
};

const AnyCase AnyCases[] = {
    {Mark::Plain, true},  {Mark::ModeReadOnly, true}, {Mark::XattrReadOnly, true}, {Mark::Hidden, true},
    {Mark::System, true}, {Mark::Archive, true},      {Mark::Directory, false},
};

}  // namespace

// The search that an earlier archive's keeping asks: every file, hidden
// and system ones too, in any case of its name; a directory is none.
TEST_F(Directory, FindAnyFileSeesEveryFileButNoDirectory) {
    for (const AnyCase& c : AnyCases) {
        for (const char* stored : {"OLD-DATA.ZIP", "old-data.zip"}) {
            SCOPED_TRACE(std::string(MarkName(c.mark)) + " " + stored);
            for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
            MAKE_OR_RETURN(stored, c.mark);
            EXPECT_EQ(FindAnyFile("OLD-DATA.ZIP"), c.found);
        }
    }
    for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
    EXPECT_FALSE(FindAnyFile("OLD-DATA.ZIP"));
    EXPECT_FALSE(FindAnyFile("NODIR/OLD-DATA.ZIP"));
}

// The flush is one syncfs of the current directory's file system, with
// no descriptor left open. Where the directory cannot be opened (read
// permission taken away, as from a user who may only pass through it),
// it is sync, for every disk.
TEST_F(Directory, FlushIsASyncfsOfTheCurrentDirectoryOrElseASync) {
    for (bool openable : {true, false}) {
        SCOPED_TRACE(openable ? "the directory opens" : "the directory cannot be opened");
        ASSERT_EQ(mkdir(openable ? "OPEN" : "SHUT", 0755), 0);
        if (!openable) chmod("SHUT", 0311);
        Outcome outcome = RunInChild([openable] {
            if (chdir(openable ? "OPEN" : "SHUT") != 0) _exit(2);
            // Root reads any directory; a user who owns nothing here cannot.
            if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                _exit(3);
            int lowest = dup(0);
            close(lowest);
            gSyncfsCalls = gSyncCalls = gSyncfsOfCurrent = 0;
            FlushBuffers();
            int after = dup(0);
            Put(1, std::to_string(gSyncfsCalls) + " syncfs, " + std::to_string(gSyncfsOfCurrent) +
                       " of the current directory, " + std::to_string(gSyncCalls) + " sync, " +
                       (after == lowest ? "none left open" : "a descriptor left open"));
        });
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.output, openable ? "1 syncfs, 1 of the current directory, 0 sync, none left open"
                                           : "0 syncfs, 0 of the current directory, 1 sync, none left open");
        chmod("SHUT", 0755);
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

// The sign in a POSIX TZ value counts west of UTC. EST5 is five hours behind, so 01:01 there is
// 06:01 UTC and the expected time is later; JST-9 is ahead, so it is earlier.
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
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. had_ keeps an unset TZ apart from an empty one.
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library must read TZ again, or later local times could still use the zone of this
        // scope.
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

namespace {

// Stamps with every field at its ends and between, the seconds in their
// two-second steps, as UTC; and a zone with summer time, where the
// stamp is local time whichever half of the year it falls in.
struct StampCase {
    const char* what;
    uint16_t date, time;
    time_t utc;
};

const StampCase StampCases[] = {
    {"1980-01-01 00:00:00, the first DOS time", 0x0021, 0x0000, 315532800},
    {"2107-12-31 23:59:58, the last", 0xFF9F, 0xBF7D, 4354819198},
    {"1999-11-30 13:37:22", 0x277E, 0x6CAB, 943969042},
    {"2044-07-04 18:05:44", 0x80E4, 0x90B6, 2351268344},
};

const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace

// The whole DOS date and time reach the file's modification time to the
// second, and nothing else of the file: not its access time, not its
// bytes, and no descriptor is left open.
TEST_F(Directory, StampFileSetsEveryFieldOfTheDosDateAndTime) {
    for (const StampCase& c : StampCases) {
        for (const char* zone : {"UTC0", kCentralEurope}) {
            SCOPED_TRACE(std::string(c.what) + " in " + zone);
            Zone in(zone);
            MAKE_OR_RETURN("MEMBER.DAT", Mark::Plain, "member bytes");
            SetModified("MEMBER.DAT", 1000000000);
            int lowest = dup(0);
            close(lowest);
            StampFile("MEMBER.DAT", c.date, c.time);
            int after = dup(0);
            close(after);
            EXPECT_EQ(after, lowest) << "a descriptor left open";
            struct stat status;
            ASSERT_EQ(stat("MEMBER.DAT", &status), 0);
            bool summer = std::string(c.what).find("-07-") != std::string::npos;
            time_t offset = std::string(zone) == "UTC0" ? 0 : summer ? 7200 : 3600;
            EXPECT_EQ(status.st_mtim.tv_sec, c.utc - offset);
            EXPECT_EQ(status.st_mtim.tv_nsec, 0);
            EXPECT_EQ(status.st_atim.tv_sec, 1000000000) << "the access time is left";
            EXPECT_EQ(ReadFile("MEMBER.DAT"), "member bytes");
        }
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

// Only the sign can be checked, as the amount depends on the machine. The test needs a drive with
// some room left.
TEST_F(Directory, FreeSpaceOfTheCurrentDriveIsPositive) { EXPECT_GT(FreeSpace(), 0); }
