// The handle layer against real files: DOS error codes, DOS attributes that
// refuse writing (also for root), reads, writes and seeks at the edges.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child.h"
#include "interposed.h"
#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/sizes.h"
#include "tests/spec/texts.h"

using Handles = ScratchDirectory;

namespace {

struct OpenCase {
    const char* what;
    bool makeFile;  // FILE.DAT is made with the mark
    Mark mark;
    const char* name;
    // Either the exact negative DOS code, or kOpened when the open must succeed.
    Handle expected;
};

const Handle kOpened = 0;  // any handle of 0 or more

const OpenCase OpenCases[] = {
    {"missing file", false, Mark::Plain, "MISSING.DAT", kFileNotFound},
    {"missing directory", false, Mark::Plain, "NODIR/FILE.DAT", kPathNotFound},
    {"a file used as a directory", true, Mark::Plain, "FILE.DAT/X.DAT", kPathNotFound},
    {"read-only by mode", true, Mark::ModeReadOnly, "FILE.DAT", kAccessDenied},
    {"read-only by attribute", true, Mark::XattrReadOnly, "FILE.DAT", kAccessDenied},
    {"read-only as Samba records it", true, Mark::SambaReadOnly, "FILE.DAT", kAccessDenied},
    {"a directory", true, Mark::Directory, "FILE.DAT", kAccessDenied},
    {"ordinary file", true, Mark::Plain, "FILE.DAT", kOpened},
    {"hidden file", true, Mark::Hidden, "FILE.DAT", kOpened},
    {"archive attribute only", true, Mark::Archive, "FILE.DAT", kOpened},
};

}  // namespace

TEST_F(Handles, OpenGivesDosCodesAndReadWriteAccess) {
    for (const OpenCase& c : OpenCases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a directory or a read-only file under this name, so
        // whatever is there is removed first.
        std::filesystem::remove_all("FILE.DAT");
        if (c.makeFile) MAKE_OR_RETURN("FILE.DAT", c.mark, "old content");
        Handle handle = OpenHandle(c.name);
        if (c.expected < 0) {
            EXPECT_EQ(handle, c.expected);
            // A refused open must leave the content as it was. A directory has no content to
            // compare.
            if (c.makeFile && c.mark != Mark::Directory) {
                EXPECT_EQ(ReadFile("FILE.DAT"), "old content");
            }
            continue;
        }
        ASSERT_GE(handle, 0);
        char bytes[16] = {};
        EXPECT_EQ(ReadHandle(handle, 3, bytes), 3);
        EXPECT_EQ(std::string(bytes, 3), "old");
        // Reading three bytes left the position at 3, and writing shares that position. NEW!
        // therefore replaces the blank and the letters con, turning "old content" into
        // "oldNEW!tent".
        EXPECT_EQ(WriteHandle(handle, 4, "NEW!"), 4);
        CloseHandle(handle);
        EXPECT_EQ(ReadFile("FILE.DAT"), "oldNEW!tent");
    }
}

// Linux refuses to open a running program for writing; the installer opens
// its own release file while it runs, so that open falls back to reading.
TEST_F(Handles, OpenOfARunningProgramReadsIt) {
    std::filesystem::copy_file("/bin/sleep", "RUNNING.EXE");
    ASSERT_EQ(chmod("RUNNING.EXE", 0755), 0);
    std::string program = path_ + "/RUNNING.EXE";
    pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), "RUNNING.EXE", "60", static_cast<char*>(nullptr));
        // Reached only if exec failed. The child must not return into the test, where it would go
        // on as a second copy of the test process.
        _exit(127);
    }
    // The destructor stops and reaps the child on each way out of the test, including the early
    // returns of a failed ASSERT and of GTEST_SKIP. Without it the program would sleep on for up
    // to 60 s.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    // Until exec has happened the file is not yet a running program.
    std::string link = "/proc/" + std::to_string(child) + "/exe";
    // Looks up to 5000 times, 1 ms apart, so about five seconds at least. The link names the test
    // program until exec replaces it, and the error_code form keeps a failed look from throwing.
    for (int tries = 0; tries < 5000; ++tries) {
        std::error_code error;
        if (std::filesystem::read_symlink(link, error).string() == program) break;
        usleep(1000);
    }
    ASSERT_EQ(std::filesystem::read_symlink(link).string(), program);
    // Asks the kernel directly whether it refuses. Where it does not, OpenHandle would have no
    // need to fall back, and the checks below would not apply.
    int writable = open("RUNNING.EXE", O_RDWR);
    if (writable >= 0) {
        close(writable);
        GTEST_SKIP() << "this kernel lets a running program be opened for writing";
    }

    std::string before = ReadFile("RUNNING.EXE");
    Handle handle = OpenHandle("RUNNING.EXE");
    EXPECT_GE(handle, 0);
    char magic[4] = {};
    EXPECT_EQ(ReadHandle(handle, 4, magic), 4);
    EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF");
    // The handle counts as open but is for reading only, so a write moves no bytes and reports 0
    // instead of an error code.
    EXPECT_EQ(WriteHandle(handle, 4, "XXXX"), 0);
    CloseHandle(handle);
    EXPECT_EQ(ReadFile("RUNNING.EXE"), before);
}

// Open and create report an exhausted descriptor table as DOS error 4.
TEST_F(Handles, RunningOutOfHandlesIsTooManyOpenFiles) {
    MAKE_OR_RETURN("FILE.DAT", Mark::Plain, "content");
    for (bool create : {false, true}) {
        SCOPED_TRACE(create ? "CreateHandle" : "OpenHandle");
        Outcome outcome = RunInChild([create] {
            // The limit is lowered in the child only, so the test process keeps its own
            // descriptors. It allows the numbers 0 to 7, and the standard handles already take
            // some of them.
            struct rlimit limit = {8, 8};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
            std::string results;
            // Handles are kept open on purpose. Ten tries are more than the eight descriptors
            // allowed, so one must fail. If only 0 to 2 are in use, 3 to 7 open and the report
            // reads "+++++-4".
            for (int i = 0; i < 10; ++i) {
                Handle handle = create ? CreateHandle(("NEW" + std::to_string(i)).c_str())
                                       : OpenHandle("FILE.DAT");
                results += handle >= 0 ? "+" : std::to_string(handle);
                if (handle < 0) break;
            }
            Put(1, results);
        });
        EXPECT_EQ(outcome.exitCode, 0);
        // The shortest valid report is one success and the code, "+-4". This has to hold before
        // substr takes the last two characters.
        ASSERT_GE(outcome.output.size(), 3u) << outcome.output;
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - 2), "-4") << outcome.output;
        EXPECT_EQ(outcome.output[0], '+') << outcome.output;
    }
}

namespace {

const Mark RefusingCreate[] = {Mark::ModeReadOnly, Mark::XattrReadOnly, Mark::SambaReadOnly,
                                Mark::Directory};

}  // namespace

TEST_F(Handles, CreateRefusesReadOnlyFilesAndDirectoriesAndLeavesThem) {
    for (Mark mark : RefusingCreate) {
        SCOPED_TRACE(MarkName(mark));
        std::filesystem::remove_all("KEEP.DAT");
        MAKE_OR_RETURN("KEEP.DAT", mark, "kept");
        // Kept for comparison, so that a create which cleared the read-only mode and then failed
        // would be noticed.
        mode_t mode = ModeOf("KEEP.DAT");
        EXPECT_EQ(CreateHandle("KEEP.DAT"), kAccessDenied);
        EXPECT_EQ(ModeOf("KEEP.DAT"), mode);
        if (mark == Mark::Directory) {
            EXPECT_TRUE(std::filesystem::is_directory("KEEP.DAT"));
        } else {
            EXPECT_EQ(ReadFile("KEEP.DAT"), "kept");
        }
    }
}

// The lowest free descriptor: the same before and after an operation
// that left nothing open.
static int LowestFree() {
    int fd = dup(0);
    close(fd);
    return fd;
}

// An ordinary file of one name is truncated in place, as DOS does: the
// same file, with its mode and its DOS attributes (a hidden member stays
// hidden), and the handle closes without a trace.
TEST_F(Handles, CreateTruncatesAnExistingFile) {
    MAKE_OR_RETURN("OLD.DAT", Mark::Hidden, "a longer old content");
    ASSERT_EQ(chmod("OLD.DAT", 0600), 0);
    struct stat before;
    ASSERT_EQ(stat("OLD.DAT", &before), 0);
    const int lowest = LowestFree();
    Handle handle = CreateHandle("OLD.DAT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(ReadFile("OLD.DAT"), "");
    EXPECT_EQ(WriteHandle(handle, 3, "new"), 3);
    SeekHandle(handle, 0);
    char bytes[8] = {};
    EXPECT_EQ(ReadHandle(handle, 8, bytes), 3) << "created files are open for reading too";
    CloseHandle(handle);
    EXPECT_EQ(LowestFree(), lowest) << "the handle was closed";
    EXPECT_EQ(ReadFile("OLD.DAT"), "new");
    struct stat after;
    ASSERT_EQ(stat("OLD.DAT", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(ModeOf("OLD.DAT"), 0600u);
    int32_t size = 0;
    EXPECT_FALSE(FindFile("OLD.DAT", &size)) << "still hidden";
}

// Descriptors above the 16-bit handle's range are no handles: the largest
// one that fits is given, the next is too many open files and is closed.
TEST_F(Handles, TheLargestHandleIsTheLargestSixteenBitNumber) {
    MAKE_OR_RETURN("FILE.DAT", Mark::Plain, "content");
    Outcome outcome = RunInChild([] {
        // Root may raise the hard limit as well; others need it high enough.
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 32770;
        if (limit.rlim_max < limit.rlim_cur) limit.rlim_max = limit.rlim_cur;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            Put(1, "skip");
            return;
        }
        for (int fd = dup(1); fd >= 0 && fd < INT16_MAX - 1; fd = dup(1)) {
        }
        Handle largest = OpenHandle("FILE.DAT");
        Handle beyond = CreateHandle("FILE.DAT");
        Put(1, std::to_string(largest) + " " + std::to_string(beyond) + " " + std::to_string(dup(1)));
    });
    if (outcome.output == "skip") GTEST_SKIP() << "no room for 32,768 descriptors here";
    EXPECT_EQ(outcome.output, "32767 -4 32768") << "the one beyond was closed again";
}

// The same edge where the process may not hold 32,768 descriptors: the
// open seems to give the number, the real descriptor behind it. The largest
// number a handle holds is given as it is; the next is closed and refused,
// by open and by both kinds of create, and leaves nothing open.
TEST_F(Handles, ADescriptorBeyondTheSixteenBitRangeIsClosedAndRefused) {
    MAKE_OR_RETURN("FILE.DAT", Mark::Plain, "content");
    struct Case {
        const char* what;
        Handle (*make)(const char* name);
        const char* name;
    };
    const Case cases[] = {
        {"open", OpenHandle, "FILE.DAT"},
        {"create over a file", CreateHandle, "FILE.DAT"},
        {"create anew", CreateHandle, "NEW.DAT"},
    };
    for (const Case& c : cases)
        for (int seeming : {INT16_MAX, INT16_MAX + 1}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(seeming));
            unlink("NEW.DAT");
            interposed::gClosed.clear();
            const int lowest = LowestFree();
            interposed::gSeeming = seeming;
            const Handle handle = c.make(c.name);
            interposed::gSeeming = 0;
            if (seeming == INT16_MAX) {
                EXPECT_EQ(handle, INT16_MAX);
                EXPECT_TRUE(interposed::gClosed.empty());
                CloseHandle(handle);
            } else {
                EXPECT_EQ(handle, kTooManyOpenFiles);
                EXPECT_EQ(interposed::gClosed, std::vector<int>{seeming});
            }
            EXPECT_EQ(LowestFree(), lowest) << "a descriptor was left open";
        }
}

// An errno that an earlier failure left (a running program's ETXTBSY)
// does not make an open that succeeded fall back to reading only. (The
// file has a DOS attribute, so that reading it fails nothing on the way.)
TEST_F(Handles, AnErrorLeftFromEarlierDoesNotChangeHowAFileOpens) {
    MAKE_OR_RETURN("FILE.DAT", Mark::Archive, "content");
    errno = ETXTBSY;
    Handle handle = OpenHandle("FILE.DAT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteHandle(handle, 3, "NEW"), 3);
    CloseHandle(handle);
    EXPECT_EQ(ReadFile("FILE.DAT"), "NEWtent");
}

// A file of another user that may be read but not written refuses
// read-and-write access, as DOS refuses a read-only file: it is not
// opened for reading instead (only a running program is). Root passes
// every permission check, so the open is made as nobody.
TEST_F(Handles, AFileThatMayOnlyBeReadRefusesReadAndWriteAccess) {
    if (!IsRoot()) GTEST_SKIP() << "needs a file of another user than the one who opens it";
    MAKE_OR_RETURN("FILE.DAT", Mark::Plain, "content");
    ASSERT_EQ(chmod(path_.c_str(), 0755), 0);
    Outcome outcome = RunInChild([] {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
        Put(1, std::to_string(OpenHandle("FILE.DAT")));
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, std::to_string(kAccessDenied));
}

TEST_F(Handles, CreateMakesNewFilesWithModeLessUmask) {
    const mode_t Masks[] = {022, 027, 0, 077};
    for (mode_t mask : Masks) {
        SCOPED_TRACE(mask);
        // Each mask needs a name of its own, because a file that already exists would keep its old
        // mode. The number is printed in decimal, so 022 gives NEW18.DAT.
        std::string name = "NEW" + std::to_string(mask) + ".DAT";
        mode_t previous = umask(mask);
        Handle handle = CreateHandle(name.c_str());
        // The mask belongs to the whole process, so it is put back before the ASSERT, which may
        // leave the test early.
        umask(previous);
        ASSERT_GE(handle, 0);
        CloseHandle(handle);
        // For example, a mask of 027 leaves 0640 of 0666.
        EXPECT_EQ(ModeOf(name), 0666 & ~mask);
    }
}

TEST_F(Handles, CreateInAMissingDirectoryIsPathNotFound) {
    EXPECT_EQ(CreateHandle("NODIR/NEW.DAT"), kPathNotFound);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Handles, ReadsAtAndBeyondTheEndGiveNothing) {
    MAKE_OR_RETURN("DATA.DAT", Mark::Plain, "0123456789");
    Handle handle = OpenHandle("DATA.DAT");
    ASSERT_GE(handle, 0);
    char bytes[16] = {};
    EXPECT_EQ(ReadHandle(handle, 4, bytes), 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    SeekHandle(handle, 8);
    // The file has 10 bytes, so from position 8 only two of the four asked for remain.
    EXPECT_EQ(ReadHandle(handle, 4, bytes), 2) << "short at the end";
    EXPECT_EQ(std::string(bytes, 2), "89");
    EXPECT_EQ(ReadHandle(handle, 4, bytes), 0) << "at the end";
    SeekHandle(handle, 100);
    EXPECT_EQ(ReadHandle(handle, 4, bytes), 0) << "beyond the end";
    EXPECT_EQ(ReadHandle(handle, 0, bytes), 0);
    // The position beyond the end was taken: a write there extends the file.
    EXPECT_EQ(WriteHandle(handle, 1, "x"), 1);
    CloseHandle(handle);
    std::string content = ReadFile("DATA.DAT");
    // The reads of nothing left the position at 100, so the one byte lands there and makes 101 in
    // all. The 90 bytes between the old end and the new byte read as zeros.
    ASSERT_EQ(content.size(), 101u);
    EXPECT_EQ(content.substr(0, 10), "0123456789");
    EXPECT_EQ(content.substr(10, 90), std::string(90, '\0'));
    EXPECT_EQ(content[100], 'x');
}

// The release header is loaded with one read of all its bytes, and members
// move in passes of 16,384: each is one request that returns the count.
TEST_F(Handles, LargeRequestsMoveTheirWholeCount) {
    std::string data(30000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    MAKE_OR_RETURN("BIG.DAT", Mark::Plain, data);
    static char buffer[spec::kHeaderSize];
    Handle in = OpenHandle("BIG.DAT");
    ASSERT_GE(in, 0);
    EXPECT_EQ(ReadHandle(in, spec::kHeaderSize, buffer), spec::kHeaderSize);
    EXPECT_EQ(std::string(buffer, spec::kHeaderSize), data.substr(0, spec::kHeaderSize));
    EXPECT_EQ(ReadHandle(in, spec::kHeaderSize, buffer), 30000 - spec::kHeaderSize);
    CloseHandle(in);

    Handle out = CreateHandle("COPY.DAT");
    ASSERT_GE(out, 0);
    EXPECT_EQ(WriteHandle(out, spec::kChunkSize, data.data()), spec::kChunkSize);
    EXPECT_EQ(WriteHandle(out, 0, data.data()), 0);
    EXPECT_EQ(WriteHandle(out, 5, data.data() + spec::kChunkSize), 5);
    CloseHandle(out);
    EXPECT_EQ(ReadFile("COPY.DAT"), data.substr(0, spec::kChunkSize + 5));
}

// A failed open returns a negative code in place of a handle. Passing that code on must be
// harmless: reads and writes report 0, and seeking or closing does nothing, so a caller may carry
// on without checking first.
TEST_F(Handles, FailedHandlesMoveNoBytes) {
    char bytes[4] = {};
    EXPECT_EQ(ReadHandle(kFileNotFound, 4, bytes), 0);
    EXPECT_EQ(WriteHandle(kAccessDenied, 4, "abcd"), 0);
    CloseHandle(kPathNotFound);
    SeekHandle(kFileNotFound, 10);
    EXPECT_TRUE(Entries().empty());
}

// A count below zero moves nothing, and neither does a request the
// system refuses on an open file (a read where only writing is allowed,
// a write where only reading is): both give 0, never a count.
TEST_F(Handles, NegativeCountsAndRefusedRequestsMoveNoBytes) {
    MAKE_OR_RETURN("FILE.DAT", Mark::Plain, "0123456789");
    Handle handle = OpenHandle("FILE.DAT");
    ASSERT_GE(handle, 0);
    char bytes[16] = {};
    EXPECT_EQ(ReadHandle(handle, -1, bytes), 0);
    EXPECT_EQ(WriteHandle(handle, -1, "abcd"), 0);
    EXPECT_EQ(ReadHandle(handle, 1, bytes), 1) << "a pass of one byte";
    EXPECT_EQ(bytes[0], '0');
    CloseHandle(handle);
    EXPECT_EQ(ReadFile("FILE.DAT"), "0123456789");
    int writeOnly = open("FILE.DAT", O_WRONLY);
    int readOnly = open("FILE.DAT", O_RDONLY);
    ASSERT_GE(writeOnly, 0);
    ASSERT_GE(readOnly, 0);
    EXPECT_EQ(ReadHandle(static_cast<Handle>(writeOnly), 4, bytes), 0);
    EXPECT_EQ(WriteHandle(static_cast<Handle>(readOnly), 4, "abcd"), 0);
    close(writeOnly);
    close(readOnly);
    EXPECT_EQ(ReadFile("FILE.DAT"), "0123456789");
}

namespace {

struct DeleteCase {
    const char* what;
    bool makeFile;
    Mark mark;
    const char* name;
    bool deleted;
};

// The empty-name case still makes VICTIM.DAT, to show that a delete without a name touches no file
// in the directory.
const DeleteCase DeleteCases[] = {
    {"missing file", false, Mark::Plain, "MISSING.DAT", false},
    {"read-only by mode", true, Mark::ModeReadOnly, "VICTIM.DAT", false},
    {"read-only by attribute", true, Mark::XattrReadOnly, "VICTIM.DAT", false},
    {"a directory", true, Mark::Directory, "VICTIM.DAT", false},
    {"empty name", true, Mark::Plain, "", false},
    {"ordinary file", true, Mark::Plain, "VICTIM.DAT", true},
    {"archive attribute only", true, Mark::Archive, "VICTIM.DAT", true},
};

}  // namespace

TEST_F(Handles, DeleteQuietlyRemovesOnlyWhatDosWould) {
    for (const DeleteCase& c : DeleteCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("VICTIM.DAT");
        MAKE_OR_RETURN("BYSTANDER.DAT", Mark::Plain, "stays");
        if (c.makeFile) MAKE_OR_RETURN("VICTIM.DAT", c.mark, "victim");
        DeleteQuietly(c.name);
        // The file must be there only if the case made it and its delete was to be refused. For
        // the missing file both sides are false.
        EXPECT_EQ(Exists("VICTIM.DAT"), c.makeFile && !c.deleted);
        if (c.makeFile && !c.deleted && c.mark != Mark::Directory) {
            EXPECT_EQ(ReadFile("VICTIM.DAT"), "victim");
        }
        // Checked in every case, so a delete that reached beyond the given name would show up.
        EXPECT_EQ(ReadFile("BYSTANDER.DAT"), "stays");
    }
}

namespace {

// The check's pieces: a whole piece of the largest size, and the position
// moved on by it; a piece of nothing; a piece that would run past the end,
// which gives nothing and says so; more than a piece, and a handle that
// failed to open, which read nothing. The bytes are in the platform's own
// buffer, not the caller's.
TEST_F(Handles, PiecesComeWholeOrNotAtAll) {
    const int32_t piece = spec::kHostCheckPiece;
    std::string data(size_t(piece) * 2 + 100, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 251);
    MAKE_OR_RETURN("BIG.DAT", Mark::Plain, data);
    Handle in = OpenHandle("BIG.DAT");
    ASSERT_GE(in, 0);
    static uint8_t buffer[spec::kChunkSize];
    SeekHandle(in, 50);
    const uint8_t* got = ReadPiece(in, piece, buffer);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, buffer);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(got), size_t(piece)) == data.substr(50, size_t(piece)));
    got = ReadPiece(in, 7, buffer);
    ASSERT_NE(got, nullptr) << "the position moved on by the piece";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 7), data.substr(50 + size_t(piece), 7));
    EXPECT_NE(ReadPiece(in, 0, buffer), nullptr) << "a piece of nothing is whole";
    EXPECT_EQ(ReadPiece(in, piece + 1, buffer), nullptr) << "more than a piece";
    got = ReadPiece(in, 8, buffer);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 8), data.substr(57 + size_t(piece), 8))
        << "the refused request read nothing";
    SeekHandle(in, int32_t(data.size()) - 10);
    EXPECT_EQ(ReadPiece(in, 11, buffer), nullptr) << "one byte past the end";
    CloseHandle(in);
    EXPECT_EQ(ReadPiece(OpenHandle("MISSING.DAT"), 1, buffer), nullptr);
}

}  // namespace
