// FreeSpace against file systems of known size: the blocks an ordinary
// user may still fill (f_bavail, never the root reserve f_bfree) in
// fragments (f_frsize), held at the largest signed 32-bit count.
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "scratch.h"

namespace {

// While set, statvfs answers with this reading instead of the kernel's, so
// that a root reserve (f_bfree above f_bavail) can be shown without a
// block device: the file systems that mount without one keep no reserve.
const struct statvfs* gReading = nullptr;
bool gReadingFails = false;

}  // namespace

extern "C" int statvfs(const char* path, struct statvfs* buffer) noexcept {
    if (gReadingFails) {
        errno = EIO;
        return -1;
    }
    if (gReading != nullptr) {
        *buffer = *gReading;
        return 0;
    }
    using Real = int (*)(const char*, struct statvfs*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statvfs"));
    return real(path, buffer);
}

namespace {

struct Reading {
    const char* what;
    unsigned long bsize, frsize;
    uint64_t blocks, bfree, bavail;
    int32_t expected;
};

const Reading Readings[] = {
    {"reserve kept for root", 4096, 1024, 5000, 3000, 1000, 1024000},
    {"block size above fragment size", 65536, 512, 400000, 300000, 200000, 102400000},
    {"nothing left for users", 4096, 4096, 5000, 200, 0, 0},
    {"exactly 2 GiB less one fragment", 4096, 4096, 1 << 20, 1 << 20, (1 << 19) - 1, 2147479552},
    {"exactly 2 GiB", 4096, 4096, 1 << 20, 1 << 20, 1 << 19, INT32_MAX},
    {"product past 32 bits", 4096, 4096, 1 << 21, 1 << 21, (1 << 20) + 1, INT32_MAX},
};

class FreeSpaceReading : public ScratchDirectory {
protected:
    void TearDown() override {
        gReading = nullptr;
        gReadingFails = false;
        ScratchDirectory::TearDown();
    }
};

}  // namespace

TEST_F(FreeSpaceReading, CountsTheBlocksAUserMayFillInFragments) {
    for (const Reading& r : Readings) {
        SCOPED_TRACE(r.what);
        struct statvfs reading = {};
        reading.f_bsize = r.bsize;
        reading.f_frsize = r.frsize;
        reading.f_blocks = r.blocks;
        reading.f_bfree = r.bfree;
        reading.f_bavail = r.bavail;
        gReading = &reading;
        EXPECT_EQ(FreeSpace(), r.expected);
    }
}

TEST_F(FreeSpaceReading, IsMinusOneWhenTheSystemGivesNoReading) {
    gReadingFails = true;
    EXPECT_EQ(FreeSpace(), -1);
}

namespace {

// A tmpfs of a given size mounted in the scratch directory and made the
// current directory; skipped where mounting is refused (not root, or no
// right to mount in this namespace).
class SizedTmpfs : public ScratchDirectory {
protected:
    void Mount(const std::string& size) {
        mount_ = path_ + "/drive-" + size;
        ASSERT_EQ(mkdir(mount_.c_str(), 0755), 0);
        std::string options = "size=" + size;
        if (mount("zv-free-space", mount_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            int error = errno;
            mount_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(error);
        }
        ASSERT_EQ(chdir(mount_.c_str()), 0);
    }
    void Unmount() {
        if (mount_.empty()) return;
        EXPECT_EQ(chdir(path_.c_str()), 0);
        EXPECT_EQ(umount2(mount_.c_str(), MNT_DETACH), 0) << strerror(errno);
        mount_.clear();
    }
    void TearDown() override {
        Unmount();
        ScratchDirectory::TearDown();
    }
    // What the kernel reports, as the platform is to read it.
    static uint64_t Available() {
        struct statvfs disk;
        EXPECT_EQ(statvfs(".", &disk), 0);
        return static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    }

private:
    std::string mount_;
};

struct TmpfsSize {
    const char* size;  // the mount option
    int32_t expected;  // FreeSpace of the empty file system
};

const TmpfsSize Sizes[] = {
    {"1m", 1048576},
    {"2147479552", 2147479552},  // 2 GiB less one page: still whole
    {"2g", INT32_MAX},
    {"8g", INT32_MAX},
};

}  // namespace

// tmpfs takes memory only for what is written, so even the large ones cost
// nothing; it keeps no reserve, so f_bavail and f_bfree agree here.
TEST_F(SizedTmpfs, FreeSpaceIsTheSizeOfAnEmptyOneHeldAt2GiB) {
    for (const TmpfsSize& c : Sizes) {
        SCOPED_TRACE(c.size);
        Mount(c.size);
        if (IsSkipped() || HasFatalFailure()) return;
        EXPECT_EQ(FreeSpace(), c.expected);
        uint64_t available = Available();
        EXPECT_EQ(FreeSpace(), available > INT32_MAX ? INT32_MAX : static_cast<int32_t>(available));
        Unmount();
    }
}

TEST_F(SizedTmpfs, FreeSpaceFallsByWhatIsWritten) {
    Mount("1m");
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile("DATA.DAT", std::string(65536, 'x'));
    EXPECT_EQ(FreeSpace(), 1048576 - 65536);
    EXPECT_EQ(static_cast<uint64_t>(FreeSpace()), Available());
}
