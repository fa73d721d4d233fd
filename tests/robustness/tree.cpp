// Files placed with fixed times.
#include "tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/scratch.h"

namespace robust {

namespace {

// 1 March 2001, 12:00:00 UTC: older than anything a run writes, newer
// than the release's stamp.
const time_t kFixedTime = 983448000;

}  // namespace

void SetFixedTime(const std::string& path) {
    struct timespec times[2] = {{kFixedTime, 0}, {kFixedTime, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

void PlaceFile(const std::string& path, const std::string& bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    chmod(path.c_str(), 0644);
    SetFixedTime(path);
}

void CopyFile(const std::string& from, const std::string& to, unsigned mode) {
    PlaceFile(to, support::ReadFile(from));
    chmod(to.c_str(), mode);
}

}  // namespace robust
