// Standard output that cannot be written: every command, --help and
// --version included, says so in one line and ends with 1 instead of
// reporting a success nobody saw. The full disk is a 1 MiB tmpfs of the
// test's own, mounted in a private mount namespace.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"

namespace fs = std::filesystem;

namespace {

class StandardOutputTest : public ReleaseTest {
protected:
    void SetUp() override {
        ReleaseTest::SetUp();
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of our own: " << strerror(errno);
        full_ = Path("full");
        fs::create_directory(full_);
        if (mount("zv-full", full_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            int error = errno;
            full_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(error);
        }
        // Filled to the last page, so that the first byte of output fails.
        int fd = open((full_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    void TearDown() override {
        if (!full_.empty()) {
            EXPECT_EQ(umount2(full_.c_str(), MNT_DETACH), 0) << strerror(errno);
        }
        ReleaseTest::TearDown();
    }

    std::string full_;
};

TEST_F(StandardOutputTest, EveryCommandFailsWithOneLineWhenItsOutputCannotBeWritten) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"--version"},
        {"pack", "--help"},
        {"pack", "-o", Path("again.exe"), "--installer", installer_, members_},
        {"list", release},
        {"list", "--json", release},
        {"verify", release},
        {"verify", release, members_},
        {"extract", release, Path("out")},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        RunOptions options;
        options.stdoutPath = full_ + "/stdout";
        Outcome outcome = RunTool(args, options);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.errors, "zv-release: cannot write standard output: No space left on device\n");
        EXPECT_EQ(fs::file_size(full_ + "/stdout"), 0u);
    }
    // The work itself was done; only its report was lost.
    EXPECT_TRUE(ReadAsInstaller(ReadBytes(Path("again.exe"))).valid);
    EXPECT_EQ(Entries(Path("out")).size(), size_t(kMembers));
}

// A damaged release: the listing is lost when the complaint that follows it
// flushes it, and that loss is the one reported, with its own reason.
TEST_F(StandardOutputTest, ListOfADamagedReleaseReportsItsOutputLostAfterTheDamage) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    FlipByte(release, spec::kHeaderSize);
    RunOptions options;
    options.stdoutPath = full_ + "/stdout";
    Outcome outcome = RunTool({"list", release}, options);
    EXPECT_EQ(outcome.exitCode, 1);
    std::vector<std::string> lines = SplitLines(outcome.errors);
    ASSERT_EQ(lines.size(), 2u) << outcome.errors;
    EXPECT_NE(lines[0].find(release), std::string::npos) << outcome.errors;
    EXPECT_EQ(lines[1], "zv-release: cannot write standard output: No space left on device");
    EXPECT_EQ(fs::file_size(full_ + "/stdout"), 0u);
}

// A listing larger than the stream's buffer is written by the write that
// fails, not kept for the closing flush: the reason is that write's own.
TEST_F(StandardOutputTest, AListingLargerThanTheBufferFailsWithItsWritesReason) {
    std::string dir;
    for (int n = 0; n < 15; ++n) dir += (n ? "/" : "") + std::string(250, char('a' + n));
    fs::create_directories(Path(dir));
    ASSERT_EQ(Pack(Path(dir + "/r.exe")).exitCode, 0);
    RunOptions options;
    options.cwd = root_;
    options.stdoutPath = full_ + "/stdout";
    Outcome outcome = RunTool({"list", dir + "/r.exe"}, options);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors, "zv-release: cannot write standard output: No space left on device\n");
    EXPECT_EQ(fs::file_size(full_ + "/stdout"), 0u);
}

// Closed before the start, standard output is no failure as long as
// nothing was meant for it.
using ClosedOutputTest = ReleaseTest;

TEST_F(ClosedOutputTest, ClosedStandardOutputFailsOnlyWhenSomethingWasToBeWritten) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    RunOptions options;
    options.program = "/bin/sh";
    Outcome quiet = RunTool({"-c", "exec \"$0\" list --force x >&-", ZV_RELEASE_TOOL}, options);
    EXPECT_EQ(quiet.exitCode, 2);
    EXPECT_EQ(SplitLines(quiet.errors).size(), 1u) << quiet.errors;
    Outcome verified = RunTool({"-c", "exec \"$0\" verify \"$1\" >&-", ZV_RELEASE_TOOL, release}, options);
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.errors, "zv-release: cannot write standard output: Bad file descriptor\n");
}

// Standard output whose close fails once its flush has succeeded, as NFS
// reports a write it could not make: what was said is there, the run
// fails with the close's reason, and the closed stream is never flushed.
TEST_F(ClosedOutputTest, AStandardOutputWhoseCloseFailsFailsTheRun) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    RunOptions options;
    options.environment = FailingInput("stdout-close-error");
    Outcome verified = RunTool({"verify", release}, options);
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.output, release + ": valid release, 12 members match their CRC-32\n");
    EXPECT_EQ(verified.errors, "zv-release: cannot write standard output: Disk quota exceeded\n");
}

}  // namespace

namespace {

// A release larger than the whole disk: the write that fails, past the
// header, is the one line, and no temporary file is left.
TEST_F(StandardOutputTest, PackOntoAFullDiskFailsInOneLineAndLeavesNothing) {
    fs::remove(full_ + "/filler");
    std::string out = full_ + "/ZV-1057B.EXE";
    Outcome packed = RunTool({"pack", "-o", out, "--installer", installer_, members_});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.output, "");
    EXPECT_EQ(packed.errors, "zv-release: cannot write " + out + ": No space left on device\n");
    EXPECT_EQ(Entries(full_), std::vector<std::string>{});
}

}  // namespace
