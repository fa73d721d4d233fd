// What a link or a file that is no ordinary file counts as at a name the
// installer uses, operation by operation, against the real system: a
// symbolic link is what it reaches for a search or a read and an entry of
// its own for every change; a file of several names is never written; a
// named pipe, a socket, a device or a directory is never read or written
// as a file, and no operation waits on one. The links reach into a folder
// beside the current one, which must stay exactly as it was.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "child.h"
#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/layout.h"
#include "tests/spec/sizes.h"
#include "tests/support/snapshot.h"

namespace {

enum class Entry {
    Plain,          // an ordinary file of one name, for comparison
    LinkToFile,     // a symbolic link to a file outside
    LinkToNothing,  // one whose target does not exist
    LinkToItself,   // one that resolves to itself, a loop
    LinkToFolder,   // one to a directory outside
    LinkToPipe,     // one to a named pipe outside
    SecondName,     // a hard link: the file outside under a second name
    Pipe,
    Socket,
    Device,         // a character device like /dev/null, made with mknod
    Directory,
};

// What each operation does with the entry at FILE.DAT.
struct Row {
    Entry entry;
    const char* what;
    bool found;     // FindFile lists it, with the size of what it reaches
    bool any;       // FindAnyFile sees it
    bool read;      // ReadFirstLine gives the first line of what it reaches
    bool opened;    // OpenHandle gives a handle
    bool replaced;  // CreateHandle gives a handle on a new file of one name there
    bool deleted;   // DeleteQuietly removes the entry itself
};

const Row Rows[] = {
    {Entry::Plain, "an ordinary file", true, true, true, true, true, true},
    {Entry::LinkToFile, "a link to a file outside", true, true, true, false, true, true},
    {Entry::LinkToNothing, "a dangling link", false, true, false, false, true, true},
    {Entry::LinkToItself, "a link to itself", false, true, false, false, true, true},
    {Entry::LinkToFolder, "a link to a folder outside", false, true, false, false, true, true},
    {Entry::LinkToPipe, "a link to a named pipe outside", false, true, false, false, true, true},
    {Entry::SecondName, "a second name of a file outside", true, true, true, true, true, true},
    {Entry::Pipe, "a named pipe", false, true, false, false, false, false},
    {Entry::Socket, "a socket", false, true, false, false, false, false},
    {Entry::Device, "a device", false, true, false, false, false, false},
    {Entry::Directory, "a directory", false, false, false, false, false, false},
};

const char kName[] = "FILE.DAT";
const std::string kOutsideBytes = "outside first line\r\nmore";
const std::string kPlainBytes = "plain first line\r\n";

// The current directory is zelvane/ in the scratch folder, beside outside/.
class PlantedEntries : public ScratchDirectory {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        ASSERT_EQ(mkdir("outside", 0755), 0);
        WriteFile("outside/target", kOutsideBytes);
        SetModified("outside/target", 1000000000);
        ASSERT_EQ(mkfifo("outside/pipe", 0644), 0);
        ASSERT_EQ(mkdir("outside/folder", 0755), 0);
        ASSERT_EQ(mkdir("zelvane", 0755), 0);
        ASSERT_EQ(chdir("zelvane"), 0);
        outside_ = support::Snapshot(path_ + "/outside", support::DirectoryTimes::Kept);
    }

    // Makes the entry at FILE.DAT afresh; false (with the reason printed)
    // when this system will not make it.
    bool Plant(Entry entry) {
        std::filesystem::remove_all(kName);
        std::filesystem::remove_all("MOVED.DAT");
        int made = 0;
        switch (entry) {
        case Entry::Plain: WriteFile(kName, kPlainBytes); break;
        case Entry::LinkToFile: made = symlink("../outside/target", kName); break;
        case Entry::LinkToNothing: made = symlink("../outside/missing", kName); break;
        case Entry::LinkToItself: made = symlink(kName, kName); break;
        case Entry::LinkToFolder: made = symlink("../outside/folder", kName); break;
        case Entry::LinkToPipe: made = symlink("../outside/pipe", kName); break;
        case Entry::SecondName: made = link("../outside/target", kName); break;
        case Entry::Pipe: made = mkfifo(kName, 0644); break;
        case Entry::Socket: made = mknod(kName, S_IFSOCK | 0644, 0); break;
        case Entry::Device: made = mknod(kName, S_IFCHR | 0666, makedev(1, 3)); break;
        case Entry::Directory: made = mkdir(kName, 0755); break;
        }
        if (made != 0) std::printf("skipped: cannot make %s here: %s\n", kName, strerror(errno));
        if (entry == Entry::Plain || made != 0) return made == 0;
        planted_ = Describe(kName);
        return true;
    }

    // Type, link text and inode of the entry, to tell that it stayed.
    static std::string Describe(const char* name) {
        struct stat status;
        if (lstat(name, &status) != 0) return "<none>";
        std::string text = std::to_string(status.st_mode & S_IFMT) + " " + std::to_string(status.st_ino);
        if (S_ISLNK(status.st_mode)) text += " -> " + std::filesystem::read_symlink(name).string();
        return text;
    }
    // Nothing outside changed (no byte, time, mode or name); and the entry
    // is the one planted.
    void ExpectOutsideUnchanged() {
        EXPECT_EQ(support::Snapshot(path_ + "/outside", support::DirectoryTimes::Kept), outside_);
    }
    void ExpectUnchanged(const Row& row) {
        if (row.entry != Entry::Plain) {
            EXPECT_EQ(Describe(kName), planted_);
        }
    }

    // Runs the operation in a child that a wait of ten seconds ends, so
    // that an operation that blocks on a pipe fails instead of hanging.
    static std::string WithinTenSeconds(const std::function<std::string()>& operation) {
        Outcome outcome = RunInChild([&] {
            alarm(10);
            Put(1, operation());
        });
        if (outcome.exitCode == 128 + SIGALRM) return "<waited>";
        return outcome.output;
    }
    static bool ReturnsWithinTenSeconds(const std::function<void()>& operation) {
        return WithinTenSeconds([&] {
                   operation();
                   return std::string("returned");
               }) == "returned";
    }

    // Plants each row's entry in turn and checks what the operation did;
    // whatever it did, nothing outside may change.
    void ForEachRow(const std::function<void(const Row&)>& check) {
        for (const Row& row : Rows) {
            SCOPED_TRACE(row.what);
            if (!Plant(row.entry)) continue;
            check(row);
            ExpectOutsideUnchanged();
        }
    }

    std::string planted_;  // Describe of the entry as planted

private:
    std::string outside_;
};

std::string Rendered(bool value) { return value ? "yes" : "no"; }

}  // namespace

TEST_F(PlantedEntries, SearchesCountALinkAsWhatItReaches) {
    ForEachRow([&](const Row& row) {
        std::string size = row.entry == Entry::Plain ? std::to_string(kPlainBytes.size())
                                                     : std::to_string(kOutsideBytes.size());
        EXPECT_EQ(WithinTenSeconds([] {
                      int32_t size = -1;
                      bool found = FindFile(kName, &size);
                      return Rendered(found) + " " + std::to_string(size);
                  }),
                  row.found ? "yes " + size : "no -1");
        EXPECT_EQ(WithinTenSeconds([] { return Rendered(FindAnyFile(kName)); }), Rendered(row.any));
    });
}

TEST_F(PlantedEntries, TheFirstLineIsReadOnlyFromWhatIsAFileAndNothingWaits) {
    ForEachRow([&](const Row& row) {
        std::string expected = !row.read                     ? "unopened"
                               : row.entry == Entry::Plain ? "read: plain first line"
                                                           : "read: outside first line";
        EXPECT_EQ(WithinTenSeconds([] {
                      char line[spec::kLineMax + 1];
                      FirstLine result = ReadFirstLine(kName, line);
                      return result == FirstLineRead ? "read: " + std::string(line)
                             : result == FirstLineAtEnd ? std::string("at end")
                                                        : std::string("unopened");
                  }),
                  expected);
        ExpectUnchanged(row);
    });
}

// Opened for reading and writing, a link is refused as a directory is; a
// file of several names may be read through it, as the release file is.
TEST_F(PlantedEntries, OpenForReadingAndWritingNeverGoesThroughALink) {
    ForEachRow([&](const Row& row) {
        std::string expected = !row.opened ? std::to_string(kAccessDenied)
                               : row.entry == Entry::Plain ? "opened: plain f"
                                                           : "opened: outside";
        EXPECT_EQ(WithinTenSeconds([] {
                      Handle handle = OpenHandle(kName);
                      if (handle < 0) return std::to_string(handle);
                      char bytes[7];
                      int16_t count = ReadHandle(handle, 7, bytes);
                      CloseHandle(handle);
                      return "opened: " + std::string(bytes, static_cast<size_t>(count));
                  }),
                  expected);
        ExpectUnchanged(row);
    });
}

// A link of either kind at a member's name gives way to a new file of one
// name that holds the member; what it reached keeps its bytes and times,
// and a dangling link makes nothing where it points. What is no file
// refuses, as a directory does, and stays.
TEST_F(PlantedEntries, CreateReplacesALinkOfEitherKindAndRefusesWhatIsNoFile) {
    ForEachRow([&](const Row& row) {
        std::string result = WithinTenSeconds([] {
            Handle handle = CreateHandle(kName);
            if (handle < 0) return std::to_string(handle);
            int16_t written = WriteHandle(handle, 6, "member");
            CloseHandle(handle);
            return "written " + std::to_string(written);
        });
        if (row.replaced) {
            EXPECT_EQ(result, "written 6");
            struct stat status;
            ASSERT_EQ(lstat(kName, &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_nlink, 1u);
            EXPECT_EQ(ReadFile(kName), "member");
        } else {
            EXPECT_EQ(result, std::to_string(kAccessDenied));
            EXPECT_EQ(Describe(kName), planted_);
        }
    });
}

// Stamping opens for writing, so it reaches through neither kind of link:
// neither the link nor what it reaches, nor the other name of a file,
// takes the stamp. Only the ordinary file does.
TEST_F(PlantedEntries, StampReachesOnlyAnOrdinaryFileOfOneName) {
    ForEachRow([&](const Row& row) {
        if (row.entry == Entry::Plain) SetModified(kName, 1000000000);
        struct stat before = {};
        lstat(kName, &before);
        EXPECT_TRUE(ReturnsWithinTenSeconds([] { StampFile(kName, spec::kStampDate, spec::kStampTime); }));
        struct stat after = {};
        lstat(kName, &after);
        if (row.entry == Entry::Plain) {
            EXPECT_NE(after.st_mtime, 1000000000);
        } else {
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(Describe(kName), planted_);
        }
    });
}

// A delete removes a link itself; a second name goes and the file stays
// under its first. A named pipe, a socket and a device are no files and
// stay, as a directory does.
TEST_F(PlantedEntries, DeleteRemovesTheLinkNotWhatItReaches) {
    ForEachRow([&](const Row& row) {
        EXPECT_TRUE(ReturnsWithinTenSeconds([] { DeleteQuietly(kName); }));
        EXPECT_EQ(Exists(kName), !row.deleted);
        if (!row.deleted) {
            EXPECT_EQ(Describe(kName), planted_);
        }
    });
}

// A rename moves the entry as it is, whatever it is: a link keeps its
// text and still reaches what it reached.
TEST_F(PlantedEntries, RenameMovesTheEntryItself) {
    ForEachRow([&](const Row&) {
        std::string before = Describe(kName);
        EXPECT_EQ(WithinTenSeconds([] { return Rendered(RenameFile(kName, "MOVED.DAT")); }), "yes");
        EXPECT_FALSE(Exists(kName));
        EXPECT_EQ(Describe("MOVED.DAT"), before);
    });
}
