// What another process may do between the platform's look at a name and
// its open: put a named pipe, a link or a second name of a file outside
// in the file's place. The open is made to meet exactly that (open is
// interposed, and swaps the entry just before the real one runs), and
// the check on the open file must refuse it, leave it unread and unwritten,
// and close it again.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "child.h"
#include "interposed.h"
#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/layout.h"
#include "tests/spec/sizes.h"

using interposed::gSwap;
using interposed::gSwapAt;

namespace {

const std::string kOutsideBytes = "the file outside\r\n";

class Races : public ScratchDirectory {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        WriteFile("OUTSIDE.DAT", kOutsideBytes);
        SetModified("OUTSIDE.DAT", 1000000000);
    }
    void TearDown() override {
        gSwap = nullptr;
        ScratchDirectory::TearDown();
    }
    void ExpectOutsideUnchanged() {
        EXPECT_EQ(ReadFile("OUTSIDE.DAT"), kOutsideBytes);
        EXPECT_EQ(ModifiedAt("OUTSIDE.DAT"), 1000000000);
    }
};

// The lowest free descriptor: the same before and after an operation
// when it left nothing open.
int LowestFree() {
    int fd = dup(0);
    close(fd);
    return fd;
}

struct Swap {
    const char* what;
    std::function<void()> make;
};

const Swap Swaps[] = {
    {"a named pipe", [] { mkfifo("FILE.DAT", 0644); }},
    {"a link to the file outside", [] { symlink("OUTSIDE.DAT", "FILE.DAT"); }},
    {"a second name of the file outside", [] { link("OUTSIDE.DAT", "FILE.DAT"); }},
};

// Runs the operation in a child that ten seconds end, so that an open or
// a read that waits on the pipe fails the test rather than hangs it.
std::string InChild(const std::function<std::string()>& operation) {
    Outcome outcome = RunInChild([&] {
        alarm(10);
        Put(1, operation());
    });
    return outcome.exitCode == 128 + SIGALRM ? "<waited>" : outcome.output;
}

// Makes the swap, then runs the operation on FILE.DAT in a child; what it
// returns, and " and a descriptor left" when it left one open.
std::string AfterSwap(const std::function<void()>& swap, const std::function<std::string()>& operation) {
    unlink("FILE.DAT");
    WriteFile("FILE.DAT", "the file that was there");
    gSwapAt = "FILE.DAT";
    gSwap = [swap] {
        unlink("FILE.DAT");
        swap();
    };
    const int lowest = LowestFree();
    return InChild([&] { return operation() + (LowestFree() == lowest ? "" : " and a descriptor left"); });
}

}  // namespace

// Opened for reading and writing, none of them is taken: a pipe and a
// link are no file of one name reached without a link; a second name may
// be read through, as the release file is.
TEST_F(Races, OpenRefusesWhatTookTheFilesPlace) {
    for (const Swap& swap : Swaps) {
        SCOPED_TRACE(swap.what);
        EXPECT_EQ(AfterSwap(swap.make,
                            [] {
                                Handle handle = OpenHandle("FILE.DAT");
                                if (handle >= 0) CloseHandle(handle);
                                return std::to_string(handle >= 0 ? 0 : handle);
                            }),
                  std::string(swap.what).find("second") != std::string::npos ? "0" : "-5");
        ExpectOutsideUnchanged();
    }
}

TEST_F(Races, TheFirstLineIsNotReadFromAPipeThatTookTheFilesPlace) {
    EXPECT_EQ(AfterSwap(Swaps[0].make,
                        [] {
                            char line[spec::kLineMax + 1];
                            return std::string(ReadFirstLine("FILE.DAT", line) == FirstLineUnopened ? "unopened"
                                                                                                  : "read");
                        }),
              "unopened");
}

// A member that finds a file of one name truncates it; if another thing
// stands there by the open, the member is not written at all, and the
// file outside keeps every byte and its time.
TEST_F(Races, CreateNeverTruncatesWhatTookTheFilesPlace) {
    for (const Swap& swap : Swaps) {
        SCOPED_TRACE(swap.what);
        EXPECT_EQ(AfterSwap(swap.make, [] { return std::to_string(CreateHandle("FILE.DAT")); }), "-5");
        ExpectOutsideUnchanged();
    }
}

TEST_F(Races, StampNeverReachesWhatTookTheFilesPlace) {
    for (const Swap& swap : Swaps) {
        SCOPED_TRACE(swap.what);
        EXPECT_EQ(AfterSwap(swap.make,
                            [] {
                                StampFile("FILE.DAT", spec::kStampDate, spec::kStampTime);
                                return std::string("returned");
                            }),
                  "returned");
        ExpectOutsideUnchanged();
    }
}
