// The scratch directory and its file helpers.
#include "scratch.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>

// Gives each test a current directory of its own and lays out, reads and inspects files there by
// name. SetUp enters the directory and TearDown goes back; in between, Make turns a Mark into a
// directory, a file mode or a user.DOSATTRIB attribute, with WriteFile doing the writing. Relative
// names resolve against the current directory, so the helpers reach the scratch files only between
// SetUp and TearDown.
const char* MarkName(Mark mark) {
    switch (mark) {
    case Mark::Plain: return "plain";
    case Mark::ModeReadOnly: return "mode 0444";
    case Mark::XattrReadOnly: return "DOSATTRIB 0x21";
    case Mark::SambaReadOnly: return "DOSATTRIB 0x21 with Samba's record";
    case Mark::Hidden: return "DOSATTRIB 0x02";
    case Mark::System: return "DOSATTRIB 0x04";
    case Mark::Archive: return "DOSATTRIB 0x20";
    case Mark::Directory: return "directory";
    }
    return "?";
}

void ScratchDirectory::SetUp() {
    scratch_ = std::make_unique<support::ScratchDir>("zvposix");
    ASSERT_FALSE(scratch_->path().empty());
    path_ = scratch_->path();
    previous_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(path_.c_str()), 0);
}

// GoogleTest calls this even when SetUp failed. An empty previous_ then means the directory was
// never changed. The way back comes before the reset, so the process isn't left standing in a
// directory that is being given up.
void ScratchDirectory::TearDown() {
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    scratch_.reset();
}

// Samba writes the hex text, its terminating NUL and then a binary record
// of some 60 bytes; only the text is the attribute.
static std::string SambaRecord() {
    std::string value("0x21", 4);
    value.push_back('\0');
    // A fixed pattern, the same in every run: 5, 42, 79 and so on, cut to a byte, so i = 7 gives
    // 264 and is kept as 8.
    for (int i = 0; i < 60; ++i) value.push_back(static_cast<char>(i * 37 + 5));
    return value;
}

void ScratchDirectory::Make(const std::string& name, Mark mark, const std::string& content) {
    if (mark == Mark::Directory) {
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << name;
        return;
    }
    WriteFile(name, content, mark == Mark::ModeReadOnly ? 0444 : 0644);
    std::string value;
    switch (mark) {
    case Mark::XattrReadOnly: value = "0x21"; break;
    case Mark::SambaReadOnly: value = SambaRecord(); break;
    case Mark::Hidden: value = "0x02"; break;
    case Mark::System: value = "0x04"; break;
    case Mark::Archive: value = "0x20"; break;
    // Plain and ModeReadOnly are complete once the file is written.
    default: return;
    }
    // The explicit size carries the NUL and the record along, 4 + 1 + 60 = 65 bytes for Samba's
    // form; the short values are stored without a NUL.
    if (setxattr(name.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
        if (errno == ENOTSUP) GTEST_SKIP() << "this file system keeps no user extended attributes";
        FAIL() << "setxattr " << name << ": " << strerror(errno);
    }
}

void WriteFile(const std::string& name, const std::string& content, mode_t mode) {
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << content;
        ASSERT_TRUE(out.good()) << name;
    }
    // Set after writing, since a 0444 file could not be opened for writing by an ordinary user,
    // and by chmod because the umask would trim a mode given at creation.
    ASSERT_EQ(chmod(name.c_str(), mode), 0) << name;
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Exists(const std::string& name) {
    struct stat status;
    // A symbolic link counts as existing even when its target is gone.
    return lstat(name.c_str(), &status) == 0;
}

mode_t ModeOf(const std::string& name) {
    struct stat status;
    // A missing file gives 0, the same as a file with no permission bits.
    if (stat(name.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

time_t ModifiedAt(const std::string& name) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0) return -1;
    return status.st_mtime;
}

void SetModified(const std::string& name, time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(name.c_str(), times), 0) << name;
}

bool IsRoot() { return geteuid() == 0; }
