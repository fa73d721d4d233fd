// The free-space check in DOS, where the drive's free space is set exactly:
// through the geometry of C:'s mount (bytes per sector, sectors per
// cluster, clusters, free clusters), or measured on a FAT image.
#include <gtest/gtest.h>

#include "scenario.h"
#include "tests/spec/layout.h"

using namespace dos;

namespace {

long ReleaseSize() {
    long size = 0;
    for (const auto& [name, bytes] : Members()) size += static_cast<long>(bytes.size());
    return spec::kHeaderSize + size;
}

std::string RefusalLine(long required, long available) {
    return "Insufficient disk space, an additional " + std::to_string(required / 1024 - available / 1024) +
           "k is required.\r\n";
}

// The boundary is exact: free space plus the replaced files' sizes equal to
// the release plus 64 KiB passes, one byte less is refused.
TEST(DosFreeSpace, MeasuresTheDriveAndTheReplacedFilesToTheByte) {
    const long required = ReleaseSize() + spec::kSpaceMargin;
    const long freeClusters = 500, free = freeClusters * 512;
    const struct {
        const char* how;
        long replaced;
        bool passes;
    } cases[] = {
        {"exactly enough", required - free, true},
        {"one byte short", required - free - 1, false},
        {"far short", 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario scenario;
        scenario.files = {{"ZVEDIT.OVR", std::string(static_cast<size_t>(c.replaced), 'e')}};
        scenario.driveOptions = "-size 512,1,60000," + std::to_string(freeClusters);
        scenario.answers = "n\r\n";
        Outcome outcome = RunInDos(scenario);
        EXPECT_EQ(outcome.exitCode, 200);
        if (c.passes)
            EXPECT_NE(outcome.output.find("is this a new installation?"), std::string::npos) << outcome.output;
        else
            EXPECT_EQ(outcome.output, RefusalLine(required, free + c.replaced));
    }
}

// Only ordinary files of the nine replaced names count: not a hidden or
// system one, nor ZVUTIL.EXE, nor a directory.
TEST(DosFreeSpace, CountsOnlyOrdinaryReplacedFilesOnAFatImage) {
    const long required = ReleaseSize() + spec::kSpaceMargin;
    const std::string filler(1048576, 'f');
    const std::string big(50000, 'b');
    const struct {
        const char* how;
        const char* name;
        const char* flags;
        bool counts;
    } cases[] = {
        {"ordinary", "ZVMAILER.EXE", "", true},
        {"read-only", "ZV05\xFF.131", "+r", true},
        {"hidden", "ZVMAILER.EXE", "+h", false},
        {"system", "ZVEDIT.EXE", "+s", false},
        {"not a replaced name", "ZVUTIL.EXE", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario scenario;
        scenario.onFatImage = true;
        scenario.files = {{"FILLER.BIN", filler}, {c.name, big}};
        if (*c.flags) scenario.attributes = {{c.name, c.flags}};
        scenario.answers = "n\r\n";
        Outcome outcome = RunInDos(scenario);
        ASSERT_GT(outcome.freeBefore, 0);
        EXPECT_EQ(outcome.exitCode, 200);
        EXPECT_EQ(outcome.output, RefusalLine(required, outcome.freeBefore + (c.counts ? 50000 : 0)));
    }
}

}  // namespace
