// Snapshots of directory trees.
#include "tests/support/snapshot.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>

#include "tests/support/scratch.h"
#include "tests/support/sha256.h"

namespace support {

namespace {

// Walks a directory tree depth first and turns each entry into one line of text, keyed by its path
// below the starting directory. Collect fills one map that the whole recursion shares;
// SnapshotEntries hands that map out, Snapshot joins its lines in key order, and TreeChanges
// compares two such maps. Names are escaped for the lines alone, so the keys keep their raw bytes.
std::string TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return "file";
    if (S_ISDIR(mode)) return "dir";
    if (S_ISLNK(mode)) return "link";
    return "other";
}

void Collect(const std::string& dir, const std::string& prefix, DirectoryTimes times,
             std::map<std::string, std::string>& out) {
    for (const std::string& name : SortedNames(dir)) {
        std::string path = dir + "/" + name;
        struct stat status;
        // An entry that cannot be examined, such as one removed since the listing, gets no line
        // and does not end the walk.
        if (lstat(path.c_str(), &status) != 0) continue;
        char attribute[32] = {};
        // The result is negative when the attribute is missing or longer than 31 bytes; the field
        // is then left out of the line.
        ssize_t length = lgetxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute - 1);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        std::string line = Shown(prefix + name) + " " + TypeOf(status.st_mode) + " mode=" + mode +
                           " size=" + std::to_string(status.st_size);
        if (!S_ISDIR(status.st_mode) || times == DirectoryTimes::Kept)
            line += " mtime=" + std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec);
        if (length > 0) line += " dosattrib=" + std::string(attribute, size_t(length));
        if (S_ISREG(status.st_mode)) line += " sha256=" + Sha256Hex(ReadFile(path));
        out[prefix + name] = line;
        // lstat reports a link as a link, so one that points to a directory is not entered and
        // cannot cause a loop.
        if (S_ISDIR(status.st_mode)) Collect(path, prefix + name + "/", times, out);
    }
}

}  // namespace

std::string Shown(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        // A space is escaped as well, as <20>, which keeps the name one word within its line.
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

std::map<std::string, std::string> SnapshotEntries(const std::string& dir, DirectoryTimes times) {
    std::map<std::string, std::string> entries;
    Collect(dir, "", times, entries);
    return entries;
}

std::string Snapshot(const std::string& dir, DirectoryTimes times) {
    std::string text;
    for (const auto& [name, line] : SnapshotEntries(dir, times)) text += line + "\n";
    return text;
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
    // New entries follow all gone and changed ones, so the list as a whole is not in name order.
    for (const auto& [name, line] : after)
        if (!before.count(name)) changes.push_back("new: " + line);
    return changes;
}

}  // namespace support
