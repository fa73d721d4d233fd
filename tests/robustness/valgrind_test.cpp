// The installer under valgrind's memcheck, from start to end: a whole new
// installation and a whole level-3 upgrade through the project's command
// interpreter and PKZIP. Memcheck must find nothing in the installer; the
// children are not traced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "scenario.h"
#include "tree.h"

using namespace robust;

namespace {

// Must equal the number in --error-exitcode below: memcheck exits with it instead of the
// installer's own code once it has counted an error.
const int kValgrindFound = 99;

Outcome UnderValgrind(const ScratchDir& dir, const std::string& log, const std::string& answers,
                      const std::map<std::string, std::string>& env = {}) {
    // With -q the log stays empty unless there is something to report, so the tests can compare it
    // with "". The log file also keeps reports out of the installer's output.
    return RunRelease(dir, answers, env,
                      {"/usr/bin/valgrind", "--tool=memcheck", "-q", "--error-exitcode=99",
                       "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                       "--track-origins=yes", "--trace-children=no", "--log-file=" + log});
}

class Valgrind : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("/usr/bin/valgrind --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "valgrind is not installed";
    }
    // Separate from the installation's directory, where the log would show up as an extra entry in
    // the tree comparison.
    ScratchDir logs;
};

TEST_F(Valgrind, FindsNothingInAWholeNewInstallation) {
    const Release& release = PackedRelease();
    ScratchDir dir;
    PlaceNewInstallation(dir, release.bytes);
    Outcome outcome = UnderValgrind(dir, logs.file("memcheck.log"), "y\n");
    EXPECT_EQ(outcome.exitCode, 0) << logs.read("memcheck.log");
    // Checked besides the exit code, since a possibly lost block is reported but is not among the
    // leak kinds that change the code.
    EXPECT_EQ(logs.read("memcheck.log"), "");
    EXPECT_EQ(TreeChanges(CleanInstallationTree(release), SnapshotEntries(dir.path())),
              std::vector<std::string>{});
}

TEST_F(Valgrind, FindsNothingInAWholeUpgradeWithRealArchives) {
    const Release& release = PackedRelease();
    ScratchDir dir;
    PlaceOldInstallation(dir, release.bytes);
    // Has to follow PlaceOldInstallation, which leaves a ZV.EXE holding only a short text.
    PlaceFile(dir.file("ZV.EXE"), host::ReadFile(ZV_STANDIN_MAIN));
    // ZV_DOSBIN goes first in PATH so that its programs are found before others of the same name.
    Outcome outcome =
        UnderValgrind(dir, logs.file("memcheck.log"), "3\ny\n",
                      {{"COMSPEC", ZV_COMMAND}, {"PATH", std::string(ZV_DOSBIN) + ":" + getenv("PATH")}});
    EXPECT_EQ(outcome.exitCode, 0) << logs.read("memcheck.log") << outcome.output;
    EXPECT_EQ(logs.read("memcheck.log"), "");
    EXPECT_EQ(outcome.output.find("*** Unable"), std::string::npos) << outcome.output;
    for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"})
        EXPECT_TRUE(dir.exists(archive));
    // Comparing inside EXPECT_TRUE makes a failure print the member's name, not its binary
    // contents.
    for (const auto& [name, bytes] : release.members) EXPECT_TRUE(dir.read(name) == bytes) << Shown(name);
    EXPECT_NE(outcome.exitCode, kValgrindFound);
}

}  // namespace
