// A member that cannot be written whole is named, the other members are
// still extracted, and the run ends incomplete: nothing migrated, nothing
// deleted, the release kept for a second run. The failed member is stamped
// all the same: the stamp belongs to every member's sequence, and the
// incomplete run, not the file's date, is what tells the user to run again.
#include <functional>

#include "tests/unit/fixture.h"

namespace unit {
namespace {

struct FailureCase {
    const char* name;
    std::function<void()> setUp;
    std::string member;  // the one member that comes out short
    bool stamped;        // whether it ends with the release's date and time
};

class ExtractFailureTest : public InstallerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExtractFailureTest, NamesTheMemberAndEndsIncomplete) {
    const FailureCase& c = GetParam();
    PlaceRelease();
    AddFile("NODELIST.AUT", std::string("nodes"));
    AddFile("DATABASE.DAT", std::string("data"));
    c.setUp();

    EXPECT_EQ(Run("y\r\n"), 200);

    const std::string& out = M().output;
    EXPECT_EQ(Count(out, "*** Unable to write "), 1u) << out;
    EXPECT_NE(out.find(c.member + "\r\n" + Blanking + "*** Unable to write " + c.member + "\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Requests(Op::CreateHandle).size(), 12u);
    std::string ending = std::string("\r\n") + Incomplete + "\r\n";
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
    EXPECT_EQ(Count(out, "Type \"ZV\""), 0u);

    EXPECT_TRUE(Requests(Op::RenameFile).empty());
    EXPECT_TRUE(Requests(Op::DeleteQuietly).empty());
    EXPECT_EQ(Content("NODELIST.AUT"), "nodes");
    EXPECT_FALSE(Exists("ZVNL.AUT"));
    EXPECT_EQ(Content("DATABASE.DAT"), "data");
    ASSERT_TRUE(Exists(M().programPath));
    EXPECT_EQ(Find(M().programPath)->data, image.bytes);
    for (int n = 1; n <= 12; ++n) {
        if (MemberNames[n - 1] == c.member) continue;
        EXPECT_EQ(Find(MemberNames[n - 1])->data, members[n - 1]) << MemberNames[n - 1];
    }

    // The stamp is asked for right after the failed member's close, with the
    // release's words; only a file that cannot be opened for writing escapes it.
    size_t stamp = 0;
    while (stamp < M().log.size() &&
           !(M().log[stamp].op == Op::StampFile && M().log[stamp].name == c.member))
        ++stamp;
    ASSERT_LT(stamp, M().log.size()) << "no stamp requested";
    EXPECT_EQ(M().log[stamp - 1].op, Op::CloseHandle);
    EXPECT_EQ(M().log[stamp].handle, kStampDate);
    EXPECT_EQ(M().log[stamp].amount, kStampTime);
    File* file = Find(c.member);
    EXPECT_EQ(file != nullptr && file->date == kStampDate && file->time == kStampTime, c.stamped);
}

// Reads of the release: the header first, then one per member.
INSTANTIATE_TEST_SUITE_P(
    Faults, ExtractFailureTest,
    ::testing::Values(
        FailureCase{"CreateRefused", [] { Inject(Op::CreateHandle, 1, -5, "ZV03\xFF.131"); },
                    "ZV03\xFF.131", false},
        FailureCase{"CreateTooManyFiles", [] { Inject(Op::CreateHandle, 1, -4, "MCFILES.LST"); },
                    "MCFILES.LST", false},
        FailureCase{"ReadOnlyFileInTheWay",
                    [] { AddFile("ZVNET.045", std::string("old"), kAttributeReadOnly); }, "ZVNET.045", false},
        FailureCase{"HalfWritten", [] { Inject(Op::WriteHandle, 1, kHalf, "MCFILES.ZIP"); },
                    "MCFILES.ZIP", true},
        FailureCase{"DiskFull", [] { Inject(Op::WriteHandle, 1, 0, "USA-EAST.COS"); },
                    "USA-EAST.COS", true},
        FailureCase{"ShortRead", [] { Inject(Op::ReadHandle, 3, 10); }, "ZVUTIL.EXE", true},
        FailureCase{"FailedRead", [] { Inject(Op::ReadHandle, 13, -1); }, "ZVHELP.TXT", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A pass of one byte whose read fails: the failure is no byte read, so the
// member is reported rather than written with whatever the buffer held.
TEST_F(InstallerTest, FailedReadOfAOneBytePassIsNotTakenAsTheByte) {
    members[11] = Bytes{0x42};
    image = BuildRelease(members);
    PlaceRelease();
    Inject(Op::ReadHandle, 13, -1);  // the header, then one read per member

    EXPECT_EQ(Run("y\r\n"), 200);
    EXPECT_NE(M().output.find("*** Unable to write ZVHELP.TXT\r\n"), std::string::npos) << M().output;
    ASSERT_TRUE(Exists("ZVHELP.TXT"));
    EXPECT_TRUE(Find("ZVHELP.TXT")->data.empty());
}

TEST_F(InstallerTest, ReadOnlyFileInTheWayKeepsItsContent) {
    PlaceRelease();
    AddFile("ZVNET.045", std::string("old"), kAttributeReadOnly);
    EXPECT_EQ(Run("y\r\n"), 200);
    EXPECT_EQ(Content("ZVNET.045"), "old");
    EXPECT_EQ(Find("ZVNET.045")->attributes, kAttributeReadOnly);
}

// A member that was written whole but could not be stamped is no failure.
TEST_F(InstallerTest, StampFailureStaysSilent) {
    PlaceRelease();
    Inject(Op::StampFile, 0, 0, "ZVUTIL.EXE");
    EXPECT_EQ(Run("y\r\n"), 0);
    EXPECT_EQ(Count(M().output, "Unable"), 0u);
    EXPECT_EQ(Find("ZVUTIL.EXE")->data, members[1]);
    EXPECT_EQ(Find("ZVUTIL.EXE")->date, kWrittenDate);
    EXPECT_EQ(Find("ZVHELP.TXT")->date, kStampDate);
}

}  // namespace
}  // namespace unit
