// A whole run: members on disk with the release stamp, the nodelist note,
// the quiet deletions in order and the closing lines.
#include "tests/spec/sizes.h"
#include "tests/unit/fixture.h"

namespace unit {
namespace {

TEST_F(InstallerTest, NewInstallationTranscript) {
    PlaceRelease();
    M().randoms.assign(24, 0);

    EXPECT_EQ(Run("y\r\n"), 0);

    std::string expected = CrLfLines({Banner, ""}) + NewPrompt + "\r\n";
    for (const std::string& name : MemberNames)
        expected += ".......Extracting: " + name + "\r\n" + Blanking;
    expected += Closing;
    EXPECT_EQ(M().output, expected);
}

TEST_F(InstallerTest, MembersAreWrittenUnscrambledAndStamped) {
    PlaceRelease();
    AddFile("ZVHELP.TXT", std::string(5000, 'h'));
    EXPECT_EQ(Run("y\r\n"), 0);
    for (int n = 1; n <= 12; ++n) {
        File* file = Find(MemberNames[n - 1]);
        ASSERT_NE(file, nullptr) << MemberNames[n - 1];
        EXPECT_EQ(file->name, MemberNames[n - 1]);  // the 0xFF names exactly so
        EXPECT_EQ(file->data, members[n - 1]) << MemberNames[n - 1];
        EXPECT_EQ(file->date, kStampDate);
        EXPECT_EQ(file->time, kStampTime);
    }
    EXPECT_EQ(Names(Op::CreateHandle),
              std::vector<std::string>(MemberNames.begin(), MemberNames.end()));
    EXPECT_TRUE(M().handles.empty());
}

struct NodelistCase {
    const char* name;
    int nodelist;     // attributes, or -1 for absent
    // Coded like nodelist: attributes, or -1 for absent.
    int zvnl;
    bool renameFails;
    std::string note; // the line written, "" for none
    bool renamed;
};

class NodelistTest : public InstallerTest, public ::testing::WithParamInterface<NodelistCase> {};

TEST_P(NodelistTest, MigratesOnlyWhenTheNewNameIsFree) {
    const NodelistCase& c = GetParam();
    PlaceRelease();
    // Only a negative value means absent, so attributes of 0 would still place the file.
    if (c.nodelist >= 0) AddFile("NODELIST.AUT", std::string("nodes"), c.nodelist);
    if (c.zvnl >= 0) AddFile("ZVNL.AUT", std::string("new nodes"), c.zvnl);
    if (c.renameFails) Inject(Op::RenameFile, 0, 0);

    // A rename that fails or is not possible only produces a note; the run still counts as
    // complete.
    EXPECT_EQ(Run("y\r\n"), 0);

    // The note's place is fixed: after the last member's blanking and directly before the closing
    // lines.
    std::string ending = std::string(Blanking) + (c.note.empty() ? "" : c.note + "\r\n") + Closing;
    EXPECT_EQ(After(M().output, std::string("ZVHELP.TXT\r\n")), ending);
    if (c.renamed) {
        EXPECT_FALSE(Exists("NODELIST.AUT"));
        EXPECT_EQ(Content("ZVNL.AUT"), "nodes");
    } else {
        // Without a rename both files must keep their own content, so a ZVNL.AUT already there is
        // never overwritten.
        EXPECT_EQ(Content("NODELIST.AUT"), c.nodelist >= 0 ? "nodes" : "<absent>");
        EXPECT_EQ(Content("ZVNL.AUT"), c.zvnl >= 0 ? "new nodes" : "<absent>");
    }
}

const char Renamed[] = "--- NOTE: NODELIST.AUT renamed to ZVNL.AUT";
const char NotRenamed[] = "--- NOTE: NODELIST.AUT could not be renamed to ZVNL.AUT";
const char ShouldDelete[] = "--- NOTE: NODELIST.AUT should be deleted";

INSTANTIATE_TEST_SUITE_P(
    Cases, NodelistTest,
    ::testing::Values(NodelistCase{"NoNodelist", -1, -1, false, "", false},
                      NodelistCase{"OnlyZvnl", -1, kAttributeArchive, false, "", false},
                      NodelistCase{"NodelistOnly", kAttributeArchive, -1, false, Renamed, true},
                      NodelistCase{"ReadOnlyNodelist", kAttributeReadOnly, -1, false, Renamed, true},
                      NodelistCase{"Both", kAttributeArchive, kAttributeArchive, false, ShouldDelete, false},
                      NodelistCase{"RenameFails", kAttributeArchive, -1, true, NotRenamed, false},
                      // Not found by the search, but in the way of the rename.
                      NodelistCase{"HiddenZvnl", kAttributeArchive, kAttributeHidden, false, NotRenamed, false},
                      NodelistCase{"HiddenNodelist", kAttributeHidden, -1, false, "", false}),
    [](const ::testing::TestParamInfo<NodelistCase>& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, ObsoleteFilesGoInOrderAfterTheReleaseIsClosed) {
    const std::vector<std::string> obsolete = {"ZV-1057B.EXE", "DATABASE.DAT", "DATABASE.IX",
                                               "ZVNODEL.DAT",  "ZVNODEL.IX",   "ZVQUEUE.DAT",
                                               "ZVQUEUE.IX"};
    PlaceRelease();
    for (size_t i = 1; i < obsolete.size(); ++i) AddFile(obsolete[i], std::string("old"));
    AddFile("DATABASE.IX", std::string("kept"), kAttributeReadOnly);
    AddFile("OTHER.DAT", std::string("other"));

    EXPECT_EQ(Run("y\r\n"), 0);

    EXPECT_EQ(Names(Op::DeleteQuietly), obsolete);
    for (const std::string& name : obsolete)
        EXPECT_EQ(Exists(name), name == "DATABASE.IX") << name;
    EXPECT_EQ(Content("OTHER.DAT"), "other");

    size_t closed = 0, firstDelete = 0, nodelistSearch = 0;
    for (size_t i = 0; i < M().log.size(); ++i) {
        const Request& request = M().log[i];
        if (request.op == Op::CloseHandle && request.handle == Requests(Op::OpenHandle)[0].result)
            closed = i;
        if (request.op == Op::DeleteQuietly && firstDelete == 0) firstDelete = i;
        if (request.op == Op::FindFile && request.name == "NODELIST.AUT") nodelistSearch = i;
    }
    EXPECT_LT(nodelistSearch, closed);
    EXPECT_LT(closed, firstDelete);
    EXPECT_EQ(M().output.substr(M().output.size() - std::string(Closing).size()), Closing);
}

struct ReleasePlace {
    const char* name;
    std::string path;
    bool releaseDeleted;
};

class ReleasePlaceTest : public InstallerTest, public ::testing::WithParamInterface<ReleasePlace> {};

// Only the name ZV-1057B.EXE in the current directory is deleted, whatever ran.
TEST_P(ReleasePlaceTest, DeletesTheDistributedNameOnly) {
    // Must come before PlaceRelease, which puts the image at this path.
    M().programPath = GetParam().path;
    PlaceRelease();
    // When the path already names that file, a decoy would take the place of the release image.
    if (Key(GetParam().path) != Key("ZV-1057B.EXE")) AddFile("ZV-1057B.EXE", std::string("decoy"));

    EXPECT_EQ(Run("y\r\n"), 0);

    EXPECT_EQ(Exists(GetParam().path), !GetParam().releaseDeleted);
    EXPECT_FALSE(Exists("ZV-1057B.EXE"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReleasePlaceTest,
    ::testing::Values(ReleasePlace{"DistributedName", "C:\\ZELVANE\\ZV-1057B.EXE", true},
                      ReleasePlace{"LowerCasePath", "c:\\zelvane\\zv-1057b.exe", true},
                      ReleasePlace{"OtherName", "C:\\ZELVANE\\NEWREL.EXE", false},
                      ReleasePlace{"OtherDirectory", "A:\\ZV-1057B.EXE", false},
                      // A path of all the bytes a path may have fills the
                      // driver's buffer to its last byte, the terminator.
                      ReleasePlace{"LongestPath",
                                   "C:\\" + std::string(size_t(spec::kPathMax) - 14, 'D') + "\\NEWREL.EXE", false}),
    [](const ::testing::TestParamInfo<ReleasePlace>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unit
