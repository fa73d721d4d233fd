// The edges of the safe output: the temporary name and its random part,
// links followed by their whole text, and the signal handlers, which must
// remove the one temporary file that exists, nothing else, clear the
// progress bar and end with their own exit code and line, and which never
// run between a temporary file and its note.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "tests/release/fixture.h"
#include "tools/release/output.h"
#include "tools/release/quote.h"
#include "tools/release/signals.h"
#include "tools/release/transfer.h"

namespace fs = std::filesystem;

namespace {

const char CutShortLine[] = "zv-release: an input was cut short while being read";
const char ClearLine[] = "\r\033[K";

// ---- The temporary name: ".NAME.SUFFIX", NAME cut only as far as the
// whole must be to fit in NAME_MAX.

struct NameCase {
    const char* name;
    size_t nameLength;  // of NAME, for a six-letter suffix
    size_t kept;        // of NAME in the temporary name
};

const NameCase NameCases[] = {
    {"Short", 12, 12},
    {"OneBelowTheLongest", NAME_MAX - 9, NAME_MAX - 9},
    {"TheLongest", NAME_MAX - 8, NAME_MAX - 8},
    {"OneOverTheLongest", NAME_MAX - 7, NAME_MAX - 8},
    {"LongestName", NAME_MAX, NAME_MAX - 8},
};

class TemporaryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNameTest, KeepsTheNameFromItsStartAndCutsOnlyWhatDoesNotFit) {
    const NameCase& c = GetParam();
    std::string name;
    for (size_t i = 0; i < c.nameLength; ++i) name += char('a' + i % 26);
    std::string temporary = TemporaryName(name, "Xy1234");
    EXPECT_EQ(temporary, "." + name.substr(0, c.kept) + ".Xy1234");
    EXPECT_LE(temporary.size(), size_t(NAME_MAX));
}

INSTANTIATE_TEST_SUITE_P(Cases, TemporaryNameTest, ::testing::ValuesIn(NameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

// Six letters or digits, every one of the 62 in use, and draws that do
// not repeat: a name taken by someone else is then not drawn again.
TEST(TemporarySuffixTest, SixLettersOrDigitsFromAllSixtyTwoAndNoRepeats) {
    const int draws = 2000;
    std::set<std::string> suffixes;
    std::set<char> used;
    for (int i = 0; i < draws; ++i) {
        std::string suffix = TemporarySuffix();
        ASSERT_EQ(suffix.size(), 6u) << "draw " << i;
        for (char c : suffix) {
            ASSERT_TRUE(std::isalnum((unsigned char)c) && (unsigned char)c < 0x80)
                << "draw " << i << " holds byte " << int((unsigned char)c);
            used.insert(c);
        }
        suffixes.insert(suffix);
    }
    EXPECT_EQ(used.size(), 62u);
    // 62^6 names: two equal among 2,000 draws is a one-in-30,000 chance,
    // ten a chance never seen.
    EXPECT_GT(suffixes.size(), size_t(draws - 10));
}

// Where getrandom fails (an old kernel, a filter that forbids it), the
// names come from the process id and a count: still every draw another,
// so that the attempts are not spent on one taken name. Seen in a child
// whose getrandom a seccomp filter makes fail.
using TemporarySuffixFallbackTest = ReleaseTest;

TEST_F(TemporarySuffixFallbackTest, WithoutGetrandomEachDrawIsAnother) {
    ChildEnd end = InChild(root_, [] {
        char probe;
        if (!FailCalls({SYS_getrandom}, ENOSYS) || getrandom(&probe, 1, 0) != -1)
            _exit(77);  // getrandom cannot be made to fail here
        for (int i = 0; i < kTemporaryAttempts; ++i) {
            std::string line = TemporarySuffix() + "\n";
            if (write(1, line.data(), line.size()) != ssize_t(line.size())) _exit(122);
        }
    });
    if (end.exitCode == 77) GTEST_SKIP() << "no seccomp filter can be set here";
    ASSERT_EQ(end.exitCode, 0);
    std::vector<std::string> suffixes = SplitLines(end.output);
    ASSERT_EQ(suffixes.size(), size_t(kTemporaryAttempts));
    for (const std::string& suffix : suffixes) {
        EXPECT_EQ(suffix.size(), 6u) << suffix;
        for (char c : suffix) EXPECT_TRUE(std::isalnum((unsigned char)c)) << suffix;
    }
    EXPECT_EQ(std::set<std::string>(suffixes.begin(), suffixes.end()).size(), suffixes.size());
}

// The new file is closed, and its close checked, before the rename puts
// it in place: a file system that reports a failed write only at close
// (NFS, a quota) must fail the command while the old release stands. The
// order is seen through inotify: the close comes before the move.
using TemporaryOutputTest = ReleaseTest;

TEST_F(TemporaryOutputTest, IsClosedBeforeItIsRenamedIntoPlace) {
    std::string dir = Path("out");
    fs::create_directory(dir);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    {
        TemporaryOutput out(dir + "/out.exe", "the output");
        WriteAll(out.file(), "new", 3, out.what());
        out.Commit();
    }
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
        std::string kind = event->mask & IN_CLOSE_WRITE  ? "closed "
                           : event->mask & IN_MOVED_FROM ? "moved from "
                                                         : "moved to ";
        events.push_back(kind + event->name);
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    close(watch);
    ASSERT_EQ(events.size(), 3u);
    std::string temporary = events[0].substr(events[0].rfind(' ') + 1);
    EXPECT_EQ(events, (std::vector<std::string>{"closed " + temporary, "moved from " + temporary,
                                                "moved to out.exe"}));
}

// A directory gone by the time the file is made beside the output (it was
// checked before): the line names the output as given and the directory.
TEST_F(TemporaryOutputTest, ADirectoryGoneIsNamedWithTheOutput) {
    std::string target = Path("missing/new\t.exe");
    EXPECT_EQ(FailureOf([&] { TemporaryOutput out(target, ShowPath(target)); }),
              "cannot create a file beside '" + Path("missing/new'$'\\t''.exe': ") +
                  Path("missing: No such file or directory"));
}

// The directory opened to make an output in is closed with it, whether the
// output is renamed into place or given up.
TEST_F(TemporaryOutputTest, LeavesNoDescriptorOpen) {
    fs::create_directory(Path("out"));
    auto descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
    auto before = descriptors();
    {
        TemporaryOutput renamed(Path("out/a.exe"), "a");
        renamed.Commit();
    }
    { TemporaryOutput givenUp(Path("out/b.exe"), "b"); }
    EXPECT_EQ(descriptors(), before);
}

// ---- Links: an absolute link text is taken as it stands, and the
// longest text a link holds is read whole.

using OutputLinkTest = ReleaseTest;

TEST_F(OutputLinkTest, AbsoluteAndLongestLinkTextsAreFollowedToTheirOwnEnd) {
    std::string dir = Path("out");
    fs::create_directory(dir);
    // The longest link text, PATH_MAX - 1 bytes: an absolute path padded
    // with slashes, whose last letter a short read would cut off.
    std::string longest = dir + "/";
    longest += std::string(PATH_MAX - 1 - longest.size() - 8, '/') + "long.exe";
    ASSERT_EQ(longest.size(), size_t(PATH_MAX - 1));
    WriteBytes(dir + "/old.exe", "an older release");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir + "/old.exe", "old.exe"},  // an existing file, named absolutely
        {dir + "/new.exe", "new.exe"},  // a file yet to be made
        {longest, "long.exe"},
    };
    int index = 0;
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(written);
        std::string link = dir + "/link" + std::to_string(index++);
        fs::create_symlink(text, link);
        Outcome packed = Pack(link);
        EXPECT_EQ(packed.exitCode, 0) << packed.errors;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(ReadAsInstaller(ReadBytes(dir + "/" + written)).valid);
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link0", "link1", "link2", "long.exe",
                                                      "new.exe", "old.exe"}));
}

// A link found that cannot then be read (replaced meanwhile, an I/O
// error) is named as the output was given, quoted for its tab. Seen in a
// child whose readlink a seccomp filter makes fail.
TEST_F(OutputLinkTest, AnUnreadableLinkIsNamedAsTheOutputWasGiven) {
    std::string dir = Path("out"), link = dir + "/new\tlink";
    fs::create_directory(dir);
    fs::create_symlink("new.exe", link);
    ChildEnd end = InChild(root_, [link] {
        if (!FailCalls({SYS_readlink, SYS_readlinkat}, EIO)) _exit(77);
        std::string said = FailureOf([&] { CheckOutput(link, ShowPath(link), {}); });
        if (write(1, said.data(), said.size()) != ssize_t(said.size())) _exit(122);
    });
    if (end.exitCode == 77) GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.output, "cannot write '" + dir + "/new'$'\\t''link': Input/output error");
}

// ---- A pack ended from outside, its bar on a terminal: by a signal, or
// by the SIGBUS of a mapped input cut short. That one is sent here too:
// a cut that falls between two windows of the reader is found by pack
// itself as a change, so cutting the file would not raise it every time.

struct EndCase {
    const char* name;
    int signal;
    int exitCode;
    std::string tail;  // what the terminal shows last
};

const EndCase EndCases[] = {
    {"Terminated", SIGTERM, 128 + SIGTERM, ClearLine},
    {"BusError", SIGBUS, 1, std::string(ClearLine) + CutShortLine + "\r\n"},
};

class PackEndTest : public ReleaseTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PackEndTest, ClearsTheBarRemovesTheTemporaryFileAndKeepsThePreviousRelease) {
    const EndCase& c = GetParam();
    fs::resize_file(members_ + "/ZV.EXE", uintmax_t(1) << 30);  // sparse: no disk
    fs::create_directory(Path("out"));
    std::string out = Path("out/ZV-1057B.EXE");
    WriteBytes(out, "the previous release");
    RunOptions options;
    options.fileLimit = int64_t(2) << 30;
    options.stderrTerminal = true;
    Running run = StartTool({"pack", "-o", out, "--installer", installer_, members_}, options);
    // The end comes once the bar is on the terminal. The size of the
    // temporary file does not tell: a large member is written in two
    // halves at once, so the file is long before the first piece is counted.
    std::string shown;
    auto waited = std::chrono::steady_clock::now();
    while (shown.find("pack [") == std::string::npos &&
           std::chrono::steady_clock::now() - waited < std::chrono::seconds(30)) {
        pollfd ready = {run.errFd, POLLIN, 0};
        char buffer[4096];
        ssize_t got = poll(&ready, 1, 10) > 0 ? read(run.errFd, buffer, sizeof buffer) : 0;
        if (got > 0) shown.append(buffer, size_t(got));
    }
    EXPECT_NE(shown.find("pack ["), std::string::npos) << "no bar was shown";
    kill(run.pid, c.signal);
    Outcome outcome = Finish(run);
    outcome.errors = shown + outcome.errors;
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.errors;
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.output, "");
    ASSERT_GE(outcome.errors.size(), c.tail.size());
    EXPECT_EQ(outcome.errors.substr(outcome.errors.size() - c.tail.size()), c.tail)
        << outcome.errors.substr(outcome.errors.size() > 200 ? outcome.errors.size() - 200 : 0);
    EXPECT_EQ(Entries(Path("out")), std::vector<std::string>{"ZV-1057B.EXE"});
    EXPECT_EQ(ReadBytes(out), "the previous release");
}

INSTANTIATE_TEST_SUITE_P(Cases, PackEndTest, ::testing::ValuesIn(EndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The handlers in a child of this test: what each signal removes,
// its exit code and what it writes, with outputs made and finished
// before it. Suffixes are predictable here, so that a file can be put at
// a name a finished output used.

int suffixesDrawn = 0;
std::string Counted() {
    char suffix[7];
    std::snprintf(suffix, sizeof suffix, "c%05d", suffixesDrawn++);
    return suffix;
}

struct HandlerCase {
    const char* name;
    int signal;
    int exitCode;
    std::string errors;
};

const HandlerCase HandlerCases[] = {
    {"Interrupt", SIGINT, 128 + SIGINT, ""},
    {"Terminate", SIGTERM, 128 + SIGTERM, ""},
    {"HangUp", SIGHUP, 128 + SIGHUP, ""},
    {"BusError", SIGBUS, 1, std::string(CutShortLine) + "\n"},
};

class SignalHandlerTest : public ReleaseTest, public ::testing::WithParamInterface<HandlerCase> {
protected:
    void SetUp() override {
        ReleaseTest::SetUp();
        suffixesDrawn = 0;
        TemporarySuffix = Counted;
        dir_ = Path("out");
        fs::create_directory(dir_);
    }
    void TearDown() override {
        TemporarySuffix = saved_;
        ReleaseTest::TearDown();
    }
    std::string (*saved_)() = TemporarySuffix;
    std::string dir_;
};

// A finished output with a long name, one given up, and the current one
// with a short name, whose temporary name is shorter than both before it.
TEST_P(SignalHandlerTest, RemovesTheCurrentTemporaryFileAndNothingElse) {
    const HandlerCase& c = GetParam();
    const std::string dir = dir_;
    const int signal = c.signal;
    ChildEnd end = InChild(root_, [dir, signal] {
        {
            TemporaryOutput finished(dir + "/a-rather-long-release-name.exe", "finished");
            WriteAll(finished.file(), "done", 4, finished.what());
            finished.Commit();
        }
        { TemporaryOutput givenUp(dir + "/given-up.exe", "given up"); }
        TemporaryOutput current(dir + "/b", "current");
        WriteAll(current.file(), "partial", 7, current.what());
        raise(signal);
        _exit(99);  // not reached: the handler ends the child
    });
    EXPECT_EQ(end.exitCode, c.exitCode) << end.errors;
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(end.errors, c.errors);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"a-rather-long-release-name.exe"});
    EXPECT_EQ(ReadBytes(dir_ + "/a-rather-long-release-name.exe"), "done");
}

// Once an output is renamed or given up, its temporary name is no longer
// this program's: a file that takes it since is not removed. The outputs
// are made in a directory held open, as extract makes its members, so
// that the name would still be found there.
TEST_P(SignalHandlerTest, LeavesAFileAtTheNameOfAFinishedOutputsTemporaryFile) {
    const HandlerCase& c = GetParam();
    for (bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "renamed" : "given up");
        suffixesDrawn = 0;
        const std::string dir = dir_, taken = dir_ + "/" + TemporaryName("out.exe", "c00000");
        const int signal = c.signal;
        ChildEnd end = InChild(root_, [dir, taken, signal, committed] {
            int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            {
                TemporaryOutput out(dirFd, "out.exe", "the output", 0666);
                if (committed) out.Commit();
            }
            WriteBytes(taken, "someone else's");
            raise(signal);
            _exit(99);
        });
        EXPECT_EQ(end.exitCode, c.exitCode) << end.errors;
        EXPECT_EQ(end.errors, c.errors);
        EXPECT_EQ(ReadBytes(taken), "someone else's");
        fs::remove(taken);
        fs::remove(dir_ + "/out.exe");
    }
}

// A SIGBUS sent from outside while a temporary file is made or given up
// waits, as the ending signals do, so that the handler never runs between
// the file and its note; a thread alongside still takes the SIGBUS of its
// own reading, which would otherwise end the program without the handler.
using BusErrorTest = ReleaseTest;

TEST_F(BusErrorTest, WaitsWhileSignalsAreHeldAndReachesTheHandlerOnAThreadAlongside) {
    ChildEnd held = InChild(root_, [] {
        {
            SignalsHeld hold;
            raise(SIGBUS);
            if (write(1, "held\n", 5) != 5) _exit(122);
        }
        _exit(99);  // not reached: the handler ends the child once released
    });
    EXPECT_EQ(held.exitCode, 1);
    EXPECT_EQ(held.output, "held\n");
    EXPECT_EQ(held.errors, std::string(CutShortLine) + "\n");

    ChildEnd alongside = InChild(root_, [] {
        Alongside thread([] { raise(SIGBUS); });
        thread.Join();
        _exit(99);  // not reached
    });
    EXPECT_EQ(alongside.exitCode, 1);
    EXPECT_EQ(alongside.errors, std::string(CutShortLine) + "\n");
}

// The signals held are the four and no other, whatever the stack held
// where the set is made, and the mask before (none here) is given back; a thread that
// takes its SIGBUS lets that one through alone. The stack is filled with
// set bits first, so that a set left uninitialized would hold them all.
__attribute__((noinline)) void FillTheStack() {
    volatile unsigned char junk[8192];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xFF;
}

std::string Held() {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    std::string held;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&now, signal) == 1) held += std::string(held.empty() ? "" : " ") + strsignal(signal);
    return held;
}

TEST(SignalsHeldTest, HoldsTheFourSignalsAloneAndGivesTheMaskBack) {
    sigset_t none, saved;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, &saved);
    std::string during, busTaken;
    {
        FillTheStack();
        SignalsHeld held;
        during = Held();
        FillTheStack();
        TakeBusErrorsHere();
        busTaken = Held();
    }
    EXPECT_EQ(during, "Hangup Interrupt Bus error Terminated");
    EXPECT_EQ(busTaken, "Hangup Interrupt Terminated");
    EXPECT_EQ(Held(), "");
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalHandlerTest, ::testing::ValuesIn(HandlerCases),
                         [](const ::testing::TestParamInfo<HandlerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
