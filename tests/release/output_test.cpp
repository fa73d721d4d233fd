// Outputs that pack must not write: anything but a regular file, and any of
// its own inputs under whatever name. Each is refused before any work and
// left exactly as it was; a symbolic link is followed to what it names.
// Run as root and again as an unprivileged user.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include <climits>

#include "tests/release/fixture.h"
#include "tools/release/output.h"

namespace fs = std::filesystem;

namespace {

// Type, mode, device numbers, link text and content: what a refusal must
// leave alone, followed through links.
std::string Describe(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "absent";
    std::string text = std::to_string(st.st_mode) + " dev " + std::to_string(st.st_rdev);
    if (S_ISLNK(st.st_mode)) return text + " -> " + fs::read_symlink(path).string() + ": " +
                                   Describe((fs::path(path).parent_path() / fs::read_symlink(path)).string());
    if (S_ISREG(st.st_mode)) text += " holding " + std::to_string(std::hash<std::string>{}(ReadBytes(path)));
    if (S_ISDIR(st.st_mode)) text += " with " + std::to_string(std::distance(fs::directory_iterator(path), {}));
    return text;
}

struct OutputCase {
    const char* name;
    // Makes the output in `dir` and returns the -o path; false when this
    // user cannot make it.
    std::function<bool(const std::string& dir, const std::string& members, std::string* out)> make;
    const char* refusal;  // nullptr: written through the link
};

bool Device(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0640, makedev(1, 3)) == 0; }

const OutputCase OutputCases[] = {
    {"device node", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/node";
         return Device(*out);
     }, "is a character device, not a regular file"},
    {"FIFO", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/fifo";
         return mkfifo(out->c_str(), 0640) == 0;
     }, "is a FIFO, not a regular file"},
    {"directory", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/dir";
         fs::create_directory(*out);
         WriteBytes(*out + "/keep", "kept");
         return true;
     }, "is a directory, not a regular file"},
    {"symlink to a device", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/link";
         fs::create_symlink("node", *out);
         return Device(d + "/node");
     }, "is a character device"},
    {"symlink to a regular file", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/link";
         WriteBytes(d + "/old.exe", "an older release");
         fs::create_symlink("old.exe", *out);
         return true;
     }, nullptr},
    {"symlink to nothing yet", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/link";
         fs::create_symlink("new.exe", *out);
         return true;
     }, nullptr},
    {"chain of relative links across directories",
     [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/link";
         fs::create_directory(d + "/sub");
         fs::create_symlink("sub/hop", *out);           // read in d
         fs::create_symlink("new.exe", d + "/sub/hop");  // read in d/sub
         return true;
     }, nullptr},
    {"the installer", [](const std::string& d, const std::string&, std::string* out) {
         *out = d + "/../installer.bin";
         return true;
     }, "is the same file as the installer"},
    {"a member", [](const std::string&, const std::string& m, std::string* out) {
         *out = m + "/ZVHELP.TXT";
         return true;
     }, "is the same file as member 12"},
    {"a member spelt another way", [](const std::string&, const std::string& m, std::string* out) {
         *out = m + "/./../members/zv.exe";  // also found by DOS letter case as member 1
         fs::rename(m + "/ZV.EXE", m + "/zv.exe");
         return true;
     }, "is the same file as member 1"},
    {"a hard link to a member", [](const std::string& d, const std::string& m, std::string* out) {
         *out = d + "/hard";
         fs::create_hard_link(m + "/" + MemberName(3), *out);
         return true;
     }, "is the same file as member 3"},
};

using OutputTest = ReleaseTest;

TEST_F(OutputTest, UnsafeOutputsAreRefusedUntouchedAndLinksAreWrittenThrough) {
    int index = 0;
    for (const OutputCase& c : OutputCases) {
        SCOPED_TRACE(c.name);
        std::string dir = Path("case" + std::to_string(index++));
        fs::create_directory(dir);
        fs::remove_all(members_);
        MakeMembers(members_);
        std::string out;
        if (!c.make(dir, members_, &out)) {
            std::printf("[ skipped  ] %s: this user cannot make it here\n", c.name);
            continue;
        }
        std::string before = Describe(out), membersBefore = Describe(members_);
        std::vector<std::string> entries = Entries(dir);

        Outcome packed = Pack(out);
        if (c.refusal) {
            EXPECT_EQ(packed.exitCode, 1);
            EXPECT_EQ(packed.output, "");
            EXPECT_EQ(SplitLines(packed.errors).size(), 1u) << packed.errors;
            EXPECT_NE(packed.errors.find(c.refusal), std::string::npos) << packed.errors;
            EXPECT_EQ(Describe(out), before);
            EXPECT_EQ(Entries(dir), entries);
            EXPECT_EQ(Describe(members_), membersBefore);
        } else {
            EXPECT_EQ(packed.exitCode, 0) << packed.errors;
            EXPECT_TRUE(fs::is_symlink(out));
            EXPECT_TRUE(ReadAsInstaller(ReadBytes(out)).valid);
            EXPECT_EQ(Entries(dir).size(), 2u);  // the link and what it leads to
        }
    }
}

// An input is the output only when both its device and its inode are the
// output's: another file system numbers its files from the same start.
TEST_F(OutputTest, AnInputIsTheOutputOnlyByBothDeviceAndInode) {
    std::string out = Path("old.exe");
    WriteBytes(out, "an older release");
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    const struct {
        const char* name;
        uint64_t device, inode;
        bool refused;
    } cases[] = {
        {"the same file", st.st_dev, st.st_ino, true},
        {"the same inode on another device", st.st_dev + 1, st.st_ino, false},
        {"another inode on the same device", st.st_dev, st.st_ino + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        try {
            EXPECT_EQ(CheckOutput(out, "the output", {FileId{c.device, c.inode, "member 1"}}), out);
        } catch (const Failure& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.refused ? "the output is the same file as member 1; it would be "
                                       "overwritten while being read"
                                     : "");
    }
}

}  // namespace

namespace {

// Each way the path to an output can fail, made for real, and the whole
// line that says so. The output is given as a link whose name holds a tab,
// so that the output as the user wrote it (shown quoted), its raw path and
// the path the link leads to all read differently in the line.
struct PathFailureCase {
    const char* name;
    void (*arrange)(const std::string& dir, const std::string& link);
    const char* line;  // $D the case's directory, $Q the output as shown
};

const PathFailureCase PathFailureCases[] = {
    {"ParentMissing",
     [](const std::string&, const std::string& link) {
         fs::create_symlink("missing/ZV-1057B.EXE", link);
     },
     "cannot create $Q: $D/missing: No such file or directory"},
    {"ParentIsAFile",
     [](const std::string& d, const std::string& link) {
         WriteBytes(d + "/notes.txt", "notes");
         fs::create_symlink("notes.txt/ZV-1057B.EXE", link);
     },
     "cannot create $Q: $D/notes.txt is not a directory"},
    {"ParentBelowAFile",
     [](const std::string& d, const std::string& link) {
         WriteBytes(d + "/notes.txt", "notes");
         fs::create_symlink("notes.txt/sub/ZV-1057B.EXE", link);
     },
     "cannot create $Q: $D/notes.txt/sub: Not a directory"},
    {"LinkLoopOnTheWay",
     [](const std::string& d, const std::string& link) {
         fs::create_symlink("loop", d + "/loop");
         fs::create_symlink("loop/ZV-1057B.EXE", link);
     },
     "cannot write $Q: Too many levels of symbolic links"},
    {"TooManyLinks",
     [](const std::string& d, const std::string& link) {
         fs::create_symlink("hop1", link);
         for (int hop = 1; hop < kLinksFollowed; ++hop)
             fs::create_symlink("hop" + std::to_string(hop + 1), d + "/hop" + std::to_string(hop));
         fs::create_symlink("ZV-1057B.EXE", d + "/hop" + std::to_string(kLinksFollowed));
     },
     "cannot write $Q: too many symbolic links"},
};

class OutputPathFailureTest : public ReleaseTest,
                              public ::testing::WithParamInterface<PathFailureCase> {};

TEST_P(OutputPathFailureTest, NamesTheOutputAsGivenAndThePartAtFault) {
    const PathFailureCase& c = GetParam();
    std::string dir = Path("out"), link = dir + "/new\tlink";
    fs::create_directory(dir);
    c.arrange(dir, link);
    std::vector<std::string> before = Entries(dir);

    Outcome packed = Pack(link);
    std::string line = c.line;
    for (size_t at; (at = line.find("$Q")) != std::string::npos;)
        line.replace(at, 2, "'" + dir + "/new'$'\\t''link'");
    for (size_t at; (at = line.find("$D")) != std::string::npos;) line.replace(at, 2, dir);
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.output, "");
    EXPECT_EQ(packed.errors, "zv-release: " + line + "\n");
    EXPECT_EQ(Entries(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPathFailureTest, ::testing::ValuesIn(PathFailureCases),
                         [](const ::testing::TestParamInfo<PathFailureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A FIFO opened for reading would wait for a writer that never comes; each
// must be refused by name, within the one second the run is given.
using InputTest = ReleaseTest;

TEST_F(InputTest, FifoInputsAreRefusedByNameWithinASecond) {
    std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string member = members_ + "/" + MemberName(5);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"pack", "-o", Path("r.exe"), "--installer", fifo, members_}, "installer " + fifo},
        {{"pack", "-o", Path("r.exe"), "--installer", installer_, members_}, "member 5"},
        {{"list", fifo}, fifo},
        {{"list", "--json", fifo}, fifo},
        {{"verify", fifo}, fifo},
        {{"extract", fifo, Path("x")}, fifo},
    };
    fs::remove(member);
    ASSERT_EQ(mkfifo(member.c_str(), 0600), 0);
    for (const auto& [args, named] : cases) {
        SCOPED_TRACE(args[0] + " " + named);
        RunOptions options;
        options.deadlineMs = 1000;
        Outcome outcome = RunTool(args, options);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.errors.find("cannot read " + named), std::string::npos) << outcome.errors;
        EXPECT_NE(outcome.errors.find("a FIFO, not a regular file"), std::string::npos) << outcome.errors;
        EXPECT_EQ(SplitLines(outcome.errors).size(), 1u) << outcome.errors;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"fifo", "installer.bin", "members"}));
}

// A member too large to be copied before the signal comes, sparse so that
// it costs no disk; the release being written grows until then.
using InterruptTest = ReleaseTest;

TEST_F(InterruptTest, SignalDuringPackLeavesNoTemporaryFileAndEndsWith128PlusSignal) {
    fs::resize_file(members_ + "/ZV.EXE", uintmax_t(1) << 30);
    fs::create_directory(Path("out"));
    std::string out = Path("out/ZV-1057B.EXE");
    WriteBytes(out, "the previous release");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RunOptions options;
        options.fileLimit = int64_t(2) << 30;
        options.deadlineMs = 120000;
        Running run = StartTool({"pack", "-o", out, "--installer", installer_, members_}, options);
        // Sent once the temporary file has taken up a few MiB.
        auto waited = std::chrono::steady_clock::now();
        bool growing = false;
        while (!growing && std::chrono::steady_clock::now() - waited < std::chrono::seconds(30)) {
            for (const std::string& name : Entries(Path("out"))) {
                std::error_code gone;  // the file may be renamed or removed meanwhile
                if (name != "ZV-1057B.EXE" && fs::file_size(Path("out/" + name), gone) > (4u << 20) &&
                    !gone)
                    growing = true;
            }
            usleep(1000);
        }
        EXPECT_TRUE(growing) << "no temporary file grew beside the output";
        kill(run.pid, signal);
        Outcome outcome = Finish(run);
        EXPECT_EQ(outcome.exitCode, 128 + signal) << outcome.errors;
        EXPECT_EQ(outcome.signal, 0) << "the tool exits by itself; the signal does not end it";
        EXPECT_EQ(Entries(Path("out")), std::vector<std::string>{"ZV-1057B.EXE"});
        EXPECT_EQ(ReadBytes(out), "the previous release");
    }
}

}  // namespace

namespace {

// The limits of an output, just inside, at and just outside each: the
// links followed to it, and the length of its name, which the temporary
// name beside it must not push past the longest name a directory holds.
struct BoundaryCase {
    const char* name;
    int links;          // a chain of this many symbolic links to the output
    size_t nameLength;  // of the file at the end
    const char* refusal;  // nullptr: written
};

const BoundaryCase BoundaryCases[] = {
    {"LinksOneBelowTheLimit", kLinksFollowed - 1, 8, nullptr},
    {"LinksAtTheLimit", kLinksFollowed, 8, nullptr},
    {"LinksOneOverTheLimit", kLinksFollowed + 1, 8, "too many symbolic links"},
    {"NameWhoseTemporaryNameIsOneShort", 0, NAME_MAX - 9, nullptr},
    {"NameWhoseTemporaryNameIsTheLongest", 0, NAME_MAX - 8, nullptr},
    {"NameWhoseTemporaryNameIsShortened", 0, NAME_MAX - 7, nullptr},
    {"LongestName", 0, NAME_MAX, nullptr},
    {"NameOneTooLong", 0, NAME_MAX + 1, "File name too long"},
};

class OutputBoundaryTest : public ReleaseTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(OutputBoundaryTest, IsWrittenUpToTheLimitAndRefusedUntouchedBeyondIt) {
    const BoundaryCase& c = GetParam();
    std::string dir = Path("out");
    fs::create_directory(dir);
    std::string file = std::string(c.nameLength - 4, 'n') + ".exe";
    std::string out = dir + "/" + file;
    for (int link = c.links; link >= 1; --link) {
        std::string at = dir + "/link" + std::to_string(link);
        fs::create_symlink(link == c.links ? file : "link" + std::to_string(link + 1), at);
        if (link == 1) out = at;
    }
    std::vector<std::string> before = Entries(dir);

    Outcome packed = Pack(out);
    if (c.refusal) {
        EXPECT_EQ(packed.exitCode, 1);
        EXPECT_EQ(SplitLines(packed.errors).size(), 1u) << packed.errors;
        EXPECT_NE(packed.errors.find(c.refusal), std::string::npos) << packed.errors;
        EXPECT_EQ(Entries(dir), before);
        return;
    }
    EXPECT_EQ(packed.exitCode, 0) << packed.errors;
    EXPECT_TRUE(ReadAsInstaller(ReadBytes(dir + "/" + file)).valid);
    before.push_back(file);
    std::sort(before.begin(), before.end());
    EXPECT_EQ(Entries(dir), before);  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputBoundaryTest, ::testing::ValuesIn(BoundaryCases),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
