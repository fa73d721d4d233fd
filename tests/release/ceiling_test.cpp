// The installable ceiling: a release over 2,147,483,647 bytes cannot be
// described and is refused; one over 2,147,418,111 is written with a
// warning, since no new installation can find ReleaseSize + 65,536 bytes
// free. Each edge is met at, and one byte past, its figure. The first
// member is sparse, so only the release itself takes disk.
#include <sys/statvfs.h>

#include <filesystem>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"

namespace fs = std::filesystem;

namespace {

struct CeilingCase {
    int64_t size;
    int code;
    const char* says;  // on stderr after "zv-release: "; "" for nothing
};

const CeilingCase CeilingCases[] = {
    {int64_t(spec::kReleaseLimit) - spec::kSpaceMargin, 0, ""},
    {int64_t(spec::kReleaseLimit) - spec::kSpaceMargin + 1, 0,
     "warning: $O has 2147418112 bytes: a new installation needs 1 bytes of free space more "
     "than any drive reports; only an upgrade that replaces 1 or more bytes can install it\n"},
    {int64_t(spec::kReleaseLimit), 0,
     "warning: $O has 2147483647 bytes: a new installation needs 65536 bytes of free space more "
     "than any drive reports; only an upgrade that replaces 65536 or more bytes can install it\n"},
    {int64_t(spec::kReleaseLimit) + 1, 1,
     "the release would have 2147483648 bytes, more than the 2147483647 its 32-bit fields "
     "describe; the largest is member 1 $M/ZV.EXE with 2147375660 bytes\n"},
};

using CeilingTest = ReleaseTest;

TEST_F(CeilingTest, NearTheCeilingPackWarnsWithTheFiguresAndBeyondItRefuses) {
    int64_t others = 0;
    for (int n = 2; n <= kMembers; ++n) others += int64_t(contents_[n - 1].size());
    struct statvfs disk;
    ASSERT_EQ(statvfs(root_.c_str(), &disk), 0);
    int64_t room = int64_t(disk.f_bavail) * int64_t(disk.f_frsize);
    std::string skipped;
    for (const CeilingCase& c : CeilingCases) {
        SCOPED_TRACE(c.size);
        if (c.code == 0 && room < c.size + (int64_t(256) << 20)) {
            skipped += " " + std::to_string(c.size);
            continue;
        }
        fs::resize_file(members_ + "/ZV.EXE", uintmax_t(c.size - spec::kHeaderSize - others));
        std::string out = Path("big.exe");
        RunOptions options;
        options.fileLimit = int64_t(3) << 30;
        options.deadlineMs = 180000;
        Outcome packed =
            RunTool({"pack", "-o", out, "--installer", installer_, members_}, options);
        std::string says = c.says;
        for (const auto& [token, value] : {std::pair{"$O", out}, {"$M", members_}})
            if (size_t at = says.find(token); at != std::string::npos) says.replace(at, 2, value);
        EXPECT_EQ(packed.exitCode, c.code);
        EXPECT_EQ(packed.errors, says.empty() ? "" : "zv-release: " + says);
        if (c.code == 0)
            EXPECT_EQ(int64_t(fs::file_size(out)), c.size);
        else
            EXPECT_FALSE(fs::exists(out));
        fs::remove(out);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the disk has " << room << " bytes free, too few for releases of" << skipped;
}

}  // namespace
