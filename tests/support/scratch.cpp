// Scratch directories and their file operations.
#include "tests/support/scratch.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace support {

namespace {

// Write bits first: a test may leave read-only files and directories.
void RemoveTree(const std::string& path) {
    struct stat status;
    // lstat looks at a link itself, so a link to a directory is unlinked and its target left
    // alone. A path that is not there is no error.
    if (lstat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        // Entries can be listed and removed only with the owner's rights on the directory, so they
        // are restored before going down.
        chmod(path.c_str(), 0700);
        for (const std::string& name : SortedNames(path)) RemoveTree(path + "/" + name);
        if (rmdir(path.c_str()) != 0) fprintf(stderr, "could not remove %s: %s\n", path.c_str(), strerror(errno));
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

ScratchDir::ScratchDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which gives /tmp/zv-test-XXXXXX with the default prefix.
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ended by a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory " << pattern << ": " << strerror(errno);
        // path_ stays empty, and the destructor then removes nothing.
        return;
    }
    // With links resolved, the path equals what a program started there prints as its directory.
    // The result is allocated by realpath, hence the free.
    char* resolved = realpath(name.data(), nullptr);
    path_ = resolved != nullptr ? resolved : name.data();
    free(resolved);
}

ScratchDir::~ScratchDir() {
    if (!path_.empty()) RemoveTree(path_);
}

void ScratchDir::write(const std::string& name, const std::string& bytes, mode_t mode) const {
    const std::string path = file(name);
    // Removing the old file first lets a read-only one be replaced and keeps a link from being
    // written through.
    unlink(path.c_str());
    {
        // The inner block closes the stream before the mode is changed.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.good()) ADD_FAILURE() << "cannot write " << path;
    }
    // Set last, so a 0444 file can still be filled, and explicitly, so the umask has no say.
    if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot set the mode of " << path;
}

void ScratchDir::makeDirectory(const std::string& name) const {
    // Makes one level: the parent must exist, and a name already taken fails the test.
    if (mkdir(file(name).c_str(), 0755) != 0) ADD_FAILURE() << "cannot make " << file(name) << ": " << strerror(errno);
}

std::string ScratchDir::read(const std::string& name) const { return ReadFile(file(name)); }

bool ScratchDir::exists(const std::string& name) const {
    struct stat status;
    return lstat(file(name).c_str(), &status) == 0;
}

std::vector<std::string> ScratchDir::names() const { return SortedNames(path_); }

std::vector<std::string> SortedNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
    }
    // readdir promises no order; sorting makes two lists of the same names compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace support
