// What extract may replace in DIR: links, hard links and names that differ
// only in letter case stand at members' names, and a folder beside DIR
// holds what the links point at and the release itself. Whatever DIR
// holds, nothing outside it changes, byte for byte; a refusal leaves DIR
// as it was; and a success leaves one regular file per member, which
// verify accepts.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tests/release/fixture.h"
#include "tests/support/snapshot.h"
#include "tools/release/examine.h"
#include "tools/release/target.h"

namespace fs = std::filesystem;

namespace {

// Where a case runs: DIR, the folder beside it and the release there.
struct Place {
    std::string dir, outside, release;
};

struct PlaceCase {
    const char* name;
    void (*arrange)(const Place&);
    bool force;
    std::optional<FaultCode> refused;  // why extract ends with 1 and leaves DIR as it was
    std::vector<std::string> names;    // DIR's entries afterwards not spelt as in the release
    const char* says;                  // part of the one error line of a refusal
};

// A relative target is resolved from the directory the link lies in, not from the working
// directory: "../outside/precious" placed in out leads to outside/precious.
void Link(const std::string& target, const std::string& at) { fs::create_symlink(target, at); }

void Nothing(const Place&) {}

const PlaceCase PlaceCases[] = {
    {"LinkToAFileOutsideRefused",
     [](const Place& p) { Link("../outside/precious", p.dir + "/ZVHELP.TXT"); }, false,
     FaultCode::MembersAlreadyThere, {}, "already holds ZVHELP.TXT; give --force"},
    {"LinkToAFileOutsideReplacedAsAName",
     [](const Place& p) { Link("../outside/precious", p.dir + "/ZVHELP.TXT"); }, true, std::nullopt, {}, ""},
    {"DanglingLinkCreatesNothingOutside",
     [](const Place& p) { Link("../outside/new", p.dir + "/ZV.EXE"); }, true, std::nullopt, {}, ""},
    {"AbsoluteLinkOutside",
     [](const Place& p) { Link(p.outside + "/precious", p.dir + "/MCFILES.ZIP"); }, true, std::nullopt, {}, ""},
    {"LinkToAnotherMember",
     [](const Place& p) {
         // Were ZVHELP.TXT written through this link, its bytes would land in ZV.EXE; the later
         // checks of type and contents for both members would show it.
         Link("ZV.EXE", p.dir + "/ZVHELP.TXT");
         WriteBytes(p.dir + "/ZV.EXE", "an old ZV.EXE");
     },
     true, std::nullopt, {}, ""},
    {"LinkToAnotherMemberNotThereYet",
     [](const Place& p) { Link("ZVUTIL.EXE", p.dir + "/ZVHELP.TXT"); }, true, std::nullopt, {}, ""},
    {"LinkToTheRelease", [](const Place& p) { Link(p.release, p.dir + "/ZV.EXE"); }, true, std::nullopt, {}, ""},
    {"LinkToADirectory", [](const Place& p) { Link("../outside", p.dir + "/ZVNET.045"); }, true, std::nullopt,
     {}, ""},
    {"HardLinkToAFileOutside",
     [](const Place& p) { fs::create_hard_link(p.outside + "/precious", p.dir + "/ZVNET.045"); },
     true, std::nullopt, {}, ""},
    {"HardLinkToTheReleaseRefused",
     [](const Place& p) { fs::create_hard_link(p.release, p.dir + "/ZV.EXE"); }, true,
     FaultCode::EntryIsTheRelease, {}, "is the same file as the release"},
    {"CaseTwinRefused", [](const Place& p) { WriteBytes(p.dir + "/zvhelp.txt", "mine"); }, false,
     FaultCode::MembersAlreadyThere, {}, "already holds zvhelp.txt; give --force"},
    {"CaseTwinKeepsItsSpelling", [](const Place& p) { WriteBytes(p.dir + "/zvhelp.txt", "mine"); },
     true, std::nullopt, {"zvhelp.txt"}, ""},
    {"CaseTwinWithTheByteFF",
     [](const Place& p) { WriteBytes(p.dir + "/" + AsciiLower(MemberName(3)), "mine"); }, true, std::nullopt,
     {"zv01\xFF" ".131"}, ""},
    {"CaseTwinThatIsALinkOutside",
     [](const Place& p) { Link("../outside/precious", p.dir + "/ZvHelp.Txt"); }, true, std::nullopt,
     {"ZvHelp.Txt"}, ""},
    {"TwoTwinsLeaveTheReleaseSpelling",
     [](const Place& p) {
         WriteBytes(p.dir + "/zvhelp.txt", "mine");
         Link("../outside/precious", p.dir + "/ZvHelp.Txt");
     },
     true, std::nullopt, {"ZVHELP.TXT"}, ""},
    {"ExactNameAndTwinLeaveTheExactName",
     [](const Place& p) {
         WriteBytes(p.dir + "/ZVHELP.TXT", "mine");
         WriteBytes(p.dir + "/zvhelp.txt", "mine too");
     },
     true, std::nullopt, {"ZVHELP.TXT"}, ""},
    {"DirectoryAtATwinRefused", [](const Place& p) { fs::create_directory(p.dir + "/zv.exe"); },
     true, FaultCode::EntryNotAFile, {}, "/zv.exe is a directory, not a regular file; it is left as it is"},
    // Names a member's spelling only resembles: another extension, one
    // letter fewer or more, the first or the last letter another.
    {"OtherFilesStay",
     [](const Place& p) {
         for (const char* name : {"ZVHELP.BAK", "ZVHELP.TX", "zvhelp.txt.bak", "XVHELP.TXT", "zvhelp.txu"})
             WriteBytes(p.dir + "/" + name, "kept");
     },
     false, std::nullopt, {"XVHELP.TXT", "ZVHELP.BAK", "ZVHELP.TX", "zvhelp.txt.bak", "zvhelp.txu"}, ""},
    {"EmptyDir", Nothing, false, std::nullopt, {}, ""},
};

class ExtractPlaceTest : public ReleaseTest, public ::testing::WithParamInterface<PlaceCase> {};

// The entry of DIR that holds member n, in whatever case.
std::string EntryFor(const std::vector<std::string>& entries, int n) {
    // Returns the first match, so the answer is definite only while a member has a single entry;
    // the comparison of listings in the test establishes that before the paths are used.
    for (const std::string& entry : entries)
        if (AsciiLower(entry) == AsciiLower(MemberName(n))) return entry;
    // Serves as "no such entry" when the expected names are filled in. In a path it leaves DIR
    // itself, which then fails the check for a regular file.
    return "";
}

TEST_P(ExtractPlaceTest, ChangesNothingOutsideDirAndSucceedsOnlyWhenVerifyAgrees) {
    const PlaceCase& c = GetParam();
    Place place{Path("out"), Path("outside"), Path("outside/r.exe")};
    fs::create_directory(place.dir);
    fs::create_directory(place.outside);
    WriteBytes(place.outside + "/precious", "not to be written");
    ASSERT_EQ(Pack(place.release).exitCode, 0);
    c.arrange(place);
    auto outsideBefore = support::SnapshotEntries(place.outside);
    auto dirBefore = support::SnapshotEntries(place.dir);

    Release release = OpenRelease(place.release);
    int dirFd = ::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    File dirFile(dirFd);
    std::optional<Fault> refused = TargetFault(dirFd, place.dir, FindSpellings(dirFd, place.dir),
                                               IdOf(release.file, "the release"), place.release, c.force);
    EXPECT_EQ(refused ? std::optional<FaultCode>(refused->code) : std::nullopt, c.refused)
        << (refused ? refused->text : "");

    std::vector<std::string> args{"extract"};
    if (c.force) args.push_back("--force");
    args.push_back(place.release);
    args.push_back(place.dir);
    Outcome extracted = RunTool(args);

    EXPECT_EQ(extracted.exitCode, c.refused ? 1 : 0) << extracted.errors;
    EXPECT_EQ(support::TreeChanges(outsideBefore, support::SnapshotEntries(place.outside)),
              std::vector<std::string>{});
    if (c.refused) {
        EXPECT_EQ(SplitLines(extracted.errors).size(), 1u) << extracted.errors;
        EXPECT_NE(extracted.errors.find(c.says), std::string::npos) << extracted.errors;
        EXPECT_EQ(support::TreeChanges(dirBefore, support::SnapshotEntries(place.dir)),
                  std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(extracted.errors, "");
    std::vector<std::string> expected = c.names;
    for (int n = 1; n <= kMembers; ++n)
        if (EntryFor(expected, n).empty()) expected.push_back(MemberName(n));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> entries = Entries(place.dir);
    EXPECT_EQ(entries, expected);
    for (int n = 1; n <= kMembers; ++n) {
        SCOPED_TRACE(MemberName(n));
        std::string path = place.dir + "/" + EntryFor(entries, n);
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(ReadBytes(path), contents_[n - 1]);
    }
    Outcome verified = RunTool({"verify", place.release, place.dir});
    EXPECT_EQ(verified.exitCode, 0) << verified.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractPlaceTest, ::testing::ValuesIn(PlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) {
                             return std::string(info.param.name);
                         });

// An entry listed as a member's spelling and gone before it is judged
// (another process removed it) is named in full with the system's reason.
TEST_F(ExtractPlaceTest, ASpellingGoneBeforeItIsJudgedIsNamed) {
    std::string dir = Path("out");
    fs::create_directory(dir);
    WriteBytes(dir + "/zvhelp.txt", "mine");
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    File dirFile(dirFd);
    Spellings spellings = FindSpellings(dirFd, dir);
    ASSERT_EQ(spellings[kMembers - 1], std::vector<std::string>{"zvhelp.txt"});
    fs::remove(dir + "/zvhelp.txt");
    EXPECT_EQ(FailureOf([&] { TargetFault(dirFd, dir, spellings, FileId{}, Path("r.exe"), true); }),
              "cannot write " + dir + "/zvhelp.txt: No such file or directory");
}

// A listing of DIR that cannot be started once DIR is open (fdopendir
// failing, here by a seccomp filter on fcntl) is named, and the
// descriptor opened for it is closed: the lowest free number is the same
// before and after, and DIR's own is still open.
TEST_F(ExtractPlaceTest, AListingThatCannotBeStartedIsNamedAndLeavesNoDescriptor) {
    std::string dir = Path("out");
    fs::create_directory(dir);
    ChildEnd end = InChild(root_, [dir] {
        int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int lowestFree = ::dup(1);
        if (dirFd < 0 || lowestFree < 0 || ::close(lowestFree) != 0) _exit(122);
        if (!FailCalls({SYS_fcntl}, EIO)) _exit(77);
        std::string said = FailureOf([&] { FindSpellings(dirFd, dir); });
        int after = ::dup(1);
        said += "\nlowest free " + std::string(after == lowestFree ? "unchanged" : "changed") + "\n";
        struct stat st;
        said += ::fstat(dirFd, &st) == 0 && S_ISDIR(st.st_mode) ? "DIR open\n" : "DIR closed\n";
        if (::write(1, said.data(), said.size()) != ssize_t(said.size())) _exit(122);
    });
    if (end.exitCode == 77) GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(end.exitCode, 0) << end.errors;
    EXPECT_EQ(end.output,
              "cannot read directory " + dir + ": Input/output error\nlowest free unchanged\nDIR open\n");
}

// The release is the entry with both its device and its inode: a file on
// another device may have the same inode number.
TEST_F(ExtractPlaceTest, TheReleaseIsKnownByDeviceAndInodeTogether) {
    std::string dir = Path("out");
    fs::create_directory(dir);
    WriteBytes(dir + "/ZV.EXE", "an old ZV.EXE");
    struct stat st;
    ASSERT_EQ(::stat((dir + "/ZV.EXE").c_str(), &st), 0);
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    File dirFile(dirFd);
    const uint64_t device = st.st_dev, inode = st.st_ino;
    const struct {
        FileId release;
        std::optional<FaultCode> refused;
    } cases[] = {
        {{device, inode, "the release"}, FaultCode::EntryIsTheRelease},
        {{device + 1, inode, "the release"}, std::nullopt},
        {{device, inode + 1, "the release"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.release.device) + ":" + std::to_string(c.release.inode));
        std::optional<Fault> refused =
            TargetFault(dirFd, dir, FindSpellings(dirFd, dir), c.release, Path("r.exe"), true);
        EXPECT_EQ(refused ? std::optional<FaultCode>(refused->code) : std::nullopt, c.refused);
    }
}

// DIR itself may be a link: the user named it, and the members go where
// it leads.
TEST_F(ExtractPlaceTest, DirThatIsALinkIsFollowed) {
    // This test uses the parameterized fixture without a parameter, so it must not call GetParam,
    // which GoogleTest permits only in tests defined with TEST_P.
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    fs::create_directory(Path("real"));
    Link("real", Path("dir"));
    Outcome extracted = RunTool({"extract", release, Path("dir")});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
    // The link has to survive as a link; replacing it with a real directory would leave the
    // directory it names empty.
    EXPECT_TRUE(fs::is_symlink(Path("dir")));
    EXPECT_EQ(Entries(Path("real")).size(), size_t(kMembers));
    EXPECT_EQ(RunTool({"verify", release, Path("dir")}).exitCode, 0);
}

}  // namespace
