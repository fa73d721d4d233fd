// DOS on a FAT image, where attributes and directories are real: what the
// searches find and skip, compared with the host build. (DOSBox 0.74 gives
// a file that ends on a cluster boundary one cluster too many, so whether
// the image stays clean is shown in DOSBox-X.)
#include <gtest/gtest.h>

#include "scenario.h"

using namespace dos;

namespace {

TEST(DosFatImage, InstallsOnAFatImageAsTheHostBuildDoes) {
    Scenario scenario;
    scenario.onFatImage = true;
    scenario.files = {{"NODELIST.AUT", "nodes\r\n"}, {"DATABASE.DAT", "old"}};
    scenario.answers = "y\r\n";
    Outcome outcome = ExpectSameOnBothSides(scenario);
    EXPECT_EQ(outcome.exitCode, 0);
}

// A hidden or system ZV.EXE, or a directory of that name, is no
// installation; a read-only one is.
TEST(DosFatImage, TakesOnlyAnOrdinaryZvExeForAnInstallationAsTheHostBuildDoes) {
    const struct {
        const char* how;
        const char* flags;
        bool directory;
    } cases[] = {{"hidden", "+h", false}, {"system", "+s", false}, {"directory", "", true},
                 {"read-only", "+r", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario scenario;
        scenario.onFatImage = true;
        if (c.directory)
            scenario.directories = {"ZV.EXE"};
        else
            scenario.files = {{"ZV.EXE", "old program"}};
        if (*c.flags) scenario.attributes = {{"ZV.EXE", c.flags}};
        scenario.answers = "9\r\nn\r\n";
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, 200);
    }
}

}  // namespace
