// Snapshots and set-up of scratch directories.
#include "tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sha256.h"

namespace robust {

namespace {

// 1 March 2001, 12:00:00 UTC: older than anything a run writes, newer
// than the release's stamp.
const time_t FixedTime = 983448000;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return "file";
    if (S_ISDIR(mode)) return "dir";
    if (S_ISLNK(mode)) return "link";
    return "other";
}

void Collect(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) continue;
        char attribute[32] = {};
        ssize_t length = lgetxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute - 1);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        std::string line = Shown(prefix + name) + " " + TypeOf(status.st_mode) + " mode=" + mode +
                           " size=" + std::to_string(status.st_size);
        if (!S_ISDIR(status.st_mode))
            line += " mtime=" + std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec);
        if (length > 0) line += " dosattrib=" + std::string(attribute, size_t(length));
        if (S_ISREG(status.st_mode)) line += " sha256=" + Sha256Hex(ReadAll(path));
        out[prefix + name] = line;
        if (S_ISDIR(status.st_mode)) Collect(path, prefix + name + "/", out);
    }
}

}  // namespace

std::string Shown(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            shown += hex;
        }
    }
    return shown;
}

std::map<std::string, std::string> SnapshotEntries(const std::string& dir) {
    std::map<std::string, std::string> entries;
    Collect(dir, "", entries);
    return entries;
}

std::string Snapshot(const std::string& dir) {
    std::string text;
    for (const auto& [name, line] : SnapshotEntries(dir)) text += line + "\n";
    return text;
}

void SetFixedTime(const std::string& path) {
    struct timespec times[2] = {{FixedTime, 0}, {FixedTime, 0}};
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
    PlaceFile(to, ReadAll(from));
    chmod(to.c_str(), mode);
}

std::vector<std::string> TreeChanges(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
    std::vector<std::string> changes;
    for (const auto& [name, line] : before) {
        auto found = after.find(name);
        if (found == after.end())
            changes.push_back("gone: " + line);
        else if (found->second != line)
            changes.push_back("changed: " + line + " -> " + found->second);
    }
    for (const auto& [name, line] : after)
        if (!before.count(name)) changes.push_back("new: " + line);
    return changes;
}

}  // namespace robust
