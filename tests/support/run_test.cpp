// The runner's limits hold: a program that hangs or writes without end is
// stopped and named, and an ordinary run comes back whole.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/support/run.h"
#include "tests/support/scratch.h"

namespace {

// Checks RunIn on real programs: one ordinary run, then one for each limit, set low so that it is
// soon reached. RunIn itself fails the current test when a limit is passed, so those calls stand
// inside EXPECT_NONFATAL_FAILURE, which expects that failure and its text.
TEST(SupportRun, GivesTheRunItsDirectoryInputEnvironmentAndExitCode) {
    support::ScratchDir dir;
    support::Outcome outcome = support::RunIn(
        dir.path(), {"/bin/sh", "-c", "pwd; cat; echo \"[$ZV_SET][${ZV_GONE-unset}]\"; echo oops >&2; exit 7"},
        "typed\n", {{"ZV_SET", "value"}, {"ZV_GONE", support::Unset}});
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_EQ(outcome.output, dir.path() + "\ntyped\n[value][unset]\n");
    EXPECT_EQ(outcome.errors, "oops\n");
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_FALSE(outcome.cutOff);
}

// Dead or waiting to be reaped, as /proc tells.
bool Gone(const std::string& pid) {
    std::string stat = support::ReadFile("/proc/" + pid + "/stat");
    // The command name stands in parentheses and may contain some itself, so the last one is
    // sought. The state letter follows it: ") Z" is a zombie.
    size_t end = stat.rfind(')');
    return stat.empty() || (end != std::string::npos && stat.compare(end, 3, ") Z") == 0);
}

TEST(SupportRun, KillsTheWholeGroupAtTheDeadline) {
    support::ScratchDir dir;
    support::Limits limits;
    limits.seconds = 1;
    support::Outcome outcome;
    // The shell prints the process number of its background sleep first. That sleep is in the same
    // group and must die with the shell.
    EXPECT_NONFATAL_FAILURE(
        outcome = support::RunIn(dir.path(), {"/bin/sh", "-c", "sleep 30 & echo $!; sleep 30"}, "", {}, limits),
        "still ran after 1 s");
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 128 + SIGKILL);
    ASSERT_FALSE(outcome.output.empty());
    const std::string background = outcome.output.substr(0, outcome.output.find('\n'));
    // Allows up to 200 times 10 ms, as RunIn waits for the shell but not for the shell's child.
    for (int wait = 0; wait < 200 && !Gone(background); ++wait) usleep(10000);
    EXPECT_TRUE(Gone(background)) << "the program's own child " << background << " still runs";
}

TEST(SupportRun, StopsAProgramThatWritesPastTheCap) {
    support::ScratchDir dir;
    support::Limits limits;
    limits.outputBytes = 1 << 20;
    support::Outcome outcome;
    EXPECT_NONFATAL_FAILURE(outcome = support::RunIn(dir.path(), {"/usr/bin/yes"}, "", {}, limits),
                            "wrote more than 1048576 bytes");
    EXPECT_TRUE(outcome.cutOff);
    // The file may have grown further before the kill, but the result is cut to exactly the cap.
    EXPECT_EQ(outcome.output.size(), size_t(1) << 20);
    EXPECT_EQ(outcome.output.substr(0, 4), "y\ny\n");
}

}  // namespace
