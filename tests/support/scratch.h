// Scratch directories of the tests: made fresh under TMPDIR, removed with
// everything in them (read-only parts included) when the object goes, and
// the few file operations the tests do in them.
#ifndef ZV_TESTS_SUPPORT_SCRATCH_H
#define ZV_TESTS_SUPPORT_SCRATCH_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

class ScratchDir {
public:
    // The name begins with prefix, so that a directory left by a killed test
    // tells which tests made it.
    explicit ScratchDir(const std::string& prefix = "zv-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }  // absolute, links resolved
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Replaces name with the bytes; a failure fails the current test.
    void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const;
    void makeDirectory(const std::string& name) const;
    std::string read(const std::string& name) const;  // empty when it cannot be read
    bool exists(const std::string& name) const;       // lstat: the exact name, links too
    std::vector<std::string> names() const;           // SortedNames of the directory

private:
    std::string path_;
};

// The names in dir, sorted bytewise, without . and ..; empty when dir
// cannot be read.
std::vector<std::string> SortedNames(const std::string& dir);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace support

#endif
