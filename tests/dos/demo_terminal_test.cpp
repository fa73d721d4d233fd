// scripts/demo.sh --dos as a user at a terminal without a display meets it:
// driven through a pseudo-terminal, each answer typed only once its
// question has appeared. A new installation, then on the same directory an
// upgrade at level 3 whose menu names what the first run installed; Ctrl-C
// at a question breaks the installer off. The screen shows code page 437
// as UTF-8 and every line starts at the first column. And --dos --image,
// whose files come back with the release's date stamp, from a pipe and at
// a terminal, where it says what to type.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <poll.h>

#include "dosbox_x.h"
#include "tests/spec/names.h"
#include "tests/support/host.h"
#include "tests/support/run.h"

namespace {

const int kSeconds = 60;                 // for each run of the demo
const size_t kOutputCap = size_t(1) << 20;

// The demo in a pseudo-terminal of its own, in a process group of its own,
// ended with that group when the deadline or the output cap is passed.
class Terminal {
public:
    Terminal(const std::string& demoDir, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {ZV_SOURCE_DIR "/scripts/demo.sh"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::map<std::string, std::string> env = {
            {"ZV_DEMO_NO_BUILD", "1"}, {"ZV_BUILD_DIR", ZV_BUILD_DIR}, {"ZV_DEMO_DIR", demoDir},
            {"DISPLAY", support::Unset}, {"WAYLAND_DISPLAY", support::Unset}, {"TERM", "dumb"}};
        deadline_ = support::NowMs() + kSeconds * 1000L;
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) support::ExecIn(".", argv, env);
    }
    ~Terminal() {
        if (child_ > 0 && status_ < 0) {
            kill(-child_, SIGKILL);
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return child_ > 0; }
    const std::string& transcript() const { return transcript_; }

    // Reads until text has appeared after from; false at the end, the
    // deadline or the cap.
    bool waitFor(const std::string& text, size_t from = 0) {
        while (transcript_.find(text, from) == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    void type(const std::string& keys) { EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads to the end and returns the exit status, -1 past a limit.
    int finish() {
        while (readSome()) {
        }
        if (support::NowMs() >= deadline_ || transcript_.size() >= kOutputCap) return -1;
        int status;
        waitpid(child_, &status, 0);
        status_ = support::ExitCodeOf(status);
        return status_;
    }

private:
    bool readSome() {
        long left = deadline_ - support::NowMs();
        if (master_ < 0 || left <= 0 || transcript_.size() >= kOutputCap) return false;
        pollfd ready = {master_, POLLIN, 0};
        if (poll(&ready, 1, int(left)) <= 0) return false;
        char buffer[4096];
        ssize_t count = read(master_, buffer, sizeof buffer);  // EIO once the terminal is closed
        if (count <= 0) return false;
        transcript_.append(buffer, size_t(count));
        return true;
    }
    pid_t child_ = -1;
    int master_ = -1;
    int status_ = -1;
    long deadline_ = 0;
    std::string transcript_;
};

bool Installed(const char* program) {
    return system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

class DemoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Installed("socat") || !Installed("dosbox"))
            GTEST_SKIP() << "the terminal demo needs socat and dosbox (scripts/setup.sh installs them)";
    }
    host::ScratchDir dir;
    std::string demo() const { return dir.file("demo"); }
};

// Byte 0xFF as DOS writes it, and as a UTF-8 terminal shows it.
const std::string kByteFF = "\xFF", kNoBreakSpace = "\xC2\xA0";
const std::string kSharpS = "\xC3\x9F";  // code page 437's 0xE1 on a UTF-8 terminal

// The twelve members as DIR lists them, byte 0xFF written as blank.
void ExpectListed(const std::string& transcript, const std::string& after, const std::string& blank = kByteFF) {
    const std::string names[] = {"ZV       EXE", "ZVUTIL   EXE", "ZV01" + blank + "    131", "ZV03" + blank + "    131",
                                 "ZV04" + blank + "    131", "ZV05" + blank + "    131", "MCFILES  ZIP", "MCFILES  LST",
                                 "USA-EAST COS", "ORDER-ZV USA", "ZVNET    045", "ZVHELP   TXT"};
    for (const std::string& name : names)
        EXPECT_NE(transcript.find(name, transcript.find(after)), std::string::npos) << name;
}

// Line feeds without a carriage return before them: on a terminal in raw
// mode the next line would start where the last one ended.
size_t BareLineFeeds(const std::string& text) {
    size_t bare = 0;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
        if (at == 0 || text[at - 1] != '\r') ++bare;
    return bare;
}

TEST_F(DemoTerminal, InstallsThenUpgradesWithEachAnswerTypedAtItsQuestion) {
    {
        Terminal terminal(demo(), {"--dos"});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.waitFor("No Zelvane files found - is this a new installation? ")) << terminal.transcript();
        EXPECT_EQ(BareLineFeeds(terminal.transcript()), 0u) << terminal.transcript();
        EXPECT_NE(terminal.transcript().find("Zelvane Installation / " + kSharpS + "1057 Single-line"), std::string::npos)
            << terminal.transcript();
        terminal.type("y\r");
        EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
        const std::string& out = terminal.transcript();
        // The answer echoed where it was typed, then the program's own lines.
        EXPECT_NE(out.find("is this a new installation? y\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Type \"ZV\" to start Zelvane\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Zelvane " + kSharpS + "1057 Single-line: ZELVANE.PRM now names this version\r\n"),
                  std::string::npos);
        EXPECT_NE(out.find(": ZV01" + kNoBreakSpace + ".131\r\n"), std::string::npos) << out;
        ExpectListed(out, "Directory of C:", kNoBreakSpace);
        EXPECT_NE(out.find("DOSBox 0.74 keeps no date stamps on C:"), std::string::npos) << out;
        EXPECT_NE(out.find("[ZV-1057B ended with exit code 0 in DOSBox;"), std::string::npos) << out;
    }
    EXPECT_EQ(host::ReadFile(demo() + "/ZELVANE.PRM"), "Zelvane \xE1" "1057 Single-line\r\nnode 1:201/1\r\n");

    Terminal terminal(demo(), {"--dos"});
    ASSERT_TRUE(terminal.waitFor("Which option do you desire? ")) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("Zelvane \"Zelvane " + kSharpS + "1057 Single-line\" already installed.\r\n"),
              std::string::npos)
        << terminal.transcript();
    size_t menu = terminal.transcript().size();
    terminal.type("3\r");
    ASSERT_TRUE(terminal.waitFor("LAST CHANCE... Do you want to upgrade the software? ", menu)) << terminal.transcript();
    terminal.type("y\r");
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    const std::string& out = terminal.transcript();
    EXPECT_NE(out.find("Which option do you desire? 3\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PHASE 2 - Install Zelvane " + kSharpS + "1057\r\n"), std::string::npos) << out;
    ExpectListed(out, "Directory of C:", kNoBreakSpace);
    for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"}) {
        support::Outcome test = support::RunIn(".", {"unzip", "-tq", demo() + "/" + archive}, "");
        EXPECT_EQ(test.exitCode, 0) << archive << ": " << test.output;
    }
}

// Backspace takes back what it erases, as at DOS's console; then Ctrl-C at the menu ends the installer with
// 255 and leaves the old installation as it was.
TEST_F(DemoTerminal, EditsTheLineAsAConsoleDoesAndBreaksOffOnCtrlC) {
    {
        Terminal terminal(demo(), {"--dos"});
        ASSERT_TRUE(terminal.waitFor("is this a new installation? ")) << terminal.transcript();
        terminal.type("x\x7fy\r");
        EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
        EXPECT_NE(terminal.transcript().find("installation? x\b \by\r\n"), std::string::npos) << terminal.transcript();
    }
    const std::string parameters = host::ReadFile(demo() + "/ZELVANE.PRM");
    Terminal terminal(demo(), {"--dos"});
    ASSERT_TRUE(terminal.waitFor("Which option do you desire? ")) << terminal.transcript();
    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), 255) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("Which option do you desire? ^C\r\n"), std::string::npos) << terminal.transcript();
    EXPECT_EQ(host::ReadFile(demo() + "/ZELVANE.PRM"), parameters);
    struct stat status;
    EXPECT_NE(stat((demo() + "/OLD-CFG.ZIP").c_str(), &status), 0) << "no backup was begun";
}

class DemoImage : public dos::DosBoxXFixture<> {
protected:
    host::ScratchDir dir;
};

// The stamp of 19 February 1992, 01:01, in DOSBox-X's DIR and on the
// files copied back.
TEST_F(DemoImage, InstallsOnAFatImageAndKeepsTheReleaseDates) {
    const std::string demo = dir.file("demo");
    support::Limits limits;
    limits.seconds = kSeconds;
    limits.outputBytes = kOutputCap;
    support::Outcome run = support::RunIn(
        ".", {ZV_SOURCE_DIR "/scripts/demo.sh", "--dos", "--image"}, "y\n",
        {{"ZV_DEMO_NO_BUILD", "1"}, {"ZV_BUILD_DIR", ZV_BUILD_DIR}, {"ZV_DEMO_DIR", demo}}, limits);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("[ZV-1057B ended with exit code 0 in DOSBox-X;"), std::string::npos) << run.output;
    ASSERT_NE(run.output.find("Directory of C:"), std::string::npos) << run.output;
    ExpectListed(run.output, "Directory of C:");
    size_t stamped = 0;
    for (size_t at = 0; (at = run.output.find(" 02/19/1992  1:01a\r\n", at)) != std::string::npos; ++at) ++stamped;
    EXPECT_EQ(stamped, 12u) << run.output;

    for (const std::string& name : spec::MemberNames) {
        SCOPED_TRACE(name);
        struct stat status;
        ASSERT_EQ(stat((demo + "/" + name).c_str(), &status), 0);
        struct tm local;
        localtime_r(&status.st_mtime, &local);
        EXPECT_EQ(local.tm_year + 1900, 1992);
        EXPECT_EQ(local.tm_mon + 1, 2);
        EXPECT_EQ(local.tm_mday, 19);
        EXPECT_EQ(local.tm_hour, 1);
        EXPECT_EQ(local.tm_min, 1);
        EXPECT_EQ(local.tm_sec, 0);
        EXPECT_NE(run.output.find(std::string("  A     \tC:\\") + name + "\r\n"), std::string::npos) << "ATTRIB";
    }
    struct stat status;
    EXPECT_NE(stat((demo + "/ZV-1057B.EXE").c_str(), &status), 0) << "the release file is left";
}

// At a terminal it reads the answers typed there, so it says what to type
// (what the installer will ask: here a new installation), and shows the
// transcript with code page 437 as UTF-8.
TEST_F(DemoImage, AtATerminalSaysWhatToTypeAndShowsCodePage437AsUtf8) {
    Terminal terminal(dir.file("demo"), {"--dos", "--image"});
    ASSERT_TRUE(terminal.waitFor("Type the answers, one a line, then Ctrl-D: y for a new installation."))
        << terminal.transcript();
    terminal.type("y\r\x04");
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    const std::string& out = terminal.transcript();
    EXPECT_NE(out.find("Zelvane Installation / " + kSharpS + "1057 Single-line"), std::string::npos) << out;
    ExpectListed(out, "Directory of C:", kNoBreakSpace);
    EXPECT_EQ(out.find(kByteFF), std::string::npos) << "a raw byte 0xFF reached the terminal";
}

}  // namespace
