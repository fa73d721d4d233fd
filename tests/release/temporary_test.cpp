// The temporary file of an output is made exclusively: a file or a link
// planted at the very name it would take is never opened, and another
// name is drawn, up to kTemporaryAttempts in all. The random part of the
// name is replaced here by a predictable one.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/release/fixture.h"
#include "tests/support/snapshot.h"
#include "tools/release/output.h"

namespace fs = std::filesystem;

namespace {

// Shared by Predictable and the test: the number in the next suffix and, after a reset to 0, the
// count of names drawn.
int suffixesDrawn = 0;
std::string Predictable() {
    char suffix[7];
    // Six characters and the terminating null fill the seven bytes exactly: the first call gives
    // p00000, the next p00001.
    std::snprintf(suffix, sizeof suffix, "p%05d", suffixesDrawn++);
    return suffix;
}

enum class Planted { File, LinkOutside, DanglingLink };

struct TemporaryCase {
    const char* name;
    std::vector<Planted> planted;  // at the first names drawn, in order
    bool created;
};

std::vector<Planted> Taken(int count) {
    std::vector<Planted> planted;
    // Cycles through the enum's order: four names get File, LinkOutside, DanglingLink, File. A
    // kind added to the enum needs the 3 raised.
    for (int i = 0; i < count; ++i) planted.push_back(Planted(i % 3));
    return planted;
}

const TemporaryCase TemporaryCases[] = {
    {"FreeName", {}, true},
    {"FileAtTheName", {Planted::File}, true},
    {"LinkToAFileOutside", {Planted::LinkOutside}, true},
    {"DanglingLink", {Planted::DanglingLink}, true},
    {"AllButTheLastAttemptTaken", Taken(kTemporaryAttempts - 1), true},
    {"EveryAttemptTaken", Taken(kTemporaryAttempts), false},
};

// Puts the random part of the names back after each test.
class PredictableNameTest : public ReleaseTest {
protected:
    void TearDown() override {
        TemporarySuffix = saved_;
        ReleaseTest::TearDown();
    }
    // Read when the fixture is constructed, before the body installs Predictable, so TearDown can
    // put it back for later tests.
    std::string (*saved_)() = TemporarySuffix;
};

class TemporaryTest : public PredictableNameTest, public ::testing::WithParamInterface<TemporaryCase> {};

TEST_P(TemporaryTest, PlantedNamesAreLeftAloneAndAnotherIsDrawn) {
    const TemporaryCase& c = GetParam();
    std::string dir = Path("out"), outside = Path("outside");
    fs::create_directory(dir);
    fs::create_directory(outside);
    WriteBytes(outside + "/precious", "not to be written");
    for (size_t i = 0; i < c.planted.size(); ++i) {
        // Makes Predictable give the suffix that draw i will get later: planted[2] lands on the
        // name with p00002.
        suffixesDrawn = int(i);
        std::string at = dir + "/" + TemporaryName("ZV-1057B.EXE", Predictable());
        if (c.planted[i] == Planted::File) WriteBytes(at, "planted");
        if (c.planted[i] == Planted::LinkOutside) fs::create_symlink(outside + "/precious", at);
        // The target does not exist; opening through the link would create it, and the snapshot of
        // outside would show it.
        if (c.planted[i] == Planted::DanglingLink) fs::create_symlink(outside + "/new", at);
    }
    auto dirBefore = support::SnapshotEntries(dir), outsideBefore = support::SnapshotEntries(outside);
    suffixesDrawn = 0;
    TemporarySuffix = Predictable;

    std::string failure;
    try {
        TemporaryOutput out(dir + "/ZV-1057B.EXE", "the output");
        WriteAll(out.file(), "new", 3, out.what());
        out.Commit();
    } catch (const Failure& error) {
        failure = error.what();
    }
    EXPECT_EQ(support::TreeChanges(outsideBefore, support::SnapshotEntries(outside)),
              std::vector<std::string>{});
    auto dirAfter = support::SnapshotEntries(dir);
    if (c.created) {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(ReadBytes(dir + "/ZV-1057B.EXE"), "new");
        // The output is the one new entry allowed. With it taken out, a leftover temporary or a
        // changed plant shows as a difference.
        dirAfter.erase("ZV-1057B.EXE");
    } else {
        EXPECT_EQ(failure, "cannot create a file beside the output: File exists");
    }
    EXPECT_EQ(support::TreeChanges(dirBefore, dirAfter), std::vector<std::string>{});
    // One draw per taken name and one for the free name, up to the limit: no plants give 1, one
    // gives 2, and the last two cases both give kTemporaryAttempts.
    EXPECT_EQ(suffixesDrawn, std::min<int>(int(c.planted.size()) + 1, kTemporaryAttempts));
}

// A failure other than a taken name is not one another name mends: it is
// reported at the first try. Here the directory is removed while held open.
TEST_F(PredictableNameTest, AFailureOtherThanATakenNameIsNotRetried) {
    std::string dir = Path("out");
    fs::create_directory(dir);
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    fs::remove(dir);
    suffixesDrawn = 0;
    TemporarySuffix = Predictable;
    std::string failure;
    try {
        TemporaryOutput out(dirFd, "ZV-1057B.EXE", "the output", 0666);
    } catch (const Failure& error) {
        failure = error.what();
    }
    close(dirFd);
    EXPECT_EQ(failure, "cannot create a file beside the output: No such file or directory");
    EXPECT_EQ(suffixesDrawn, 1);
}

// Once renamed, the temporary name is free for anyone: a file put there
// before the output is done with is not removed with it.
TEST_F(PredictableNameTest, ANameOnceRenamedIsLeftToWhoeverTakesIt) {
    std::string dir = Path("out"), taken = dir + "/" + TemporaryName("ZV-1057B.EXE", "p00000");
    fs::create_directory(dir);
    suffixesDrawn = 0;
    TemporarySuffix = Predictable;
    {
        TemporaryOutput out(dir + "/ZV-1057B.EXE", "the output");
        WriteAll(out.file(), "new", 3, out.what());
        out.Commit();
        WriteBytes(taken, "someone else's");
    }
    EXPECT_EQ(ReadBytes(taken), "someone else's");
    EXPECT_EQ(ReadBytes(dir + "/ZV-1057B.EXE"), "new");
}

INSTANTIATE_TEST_SUITE_P(Cases, TemporaryTest, ::testing::ValuesIn(TemporaryCases),
                         [](const ::testing::TestParamInfo<TemporaryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
