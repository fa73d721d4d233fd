// Directory trees as the tests compare them: a line per entry with its
// type, mode, size, modification time, DOS attribute and SHA-256, sorted
// by name, directories followed into.
#ifndef ZV_TESTS_SUPPORT_SNAPSHOT_H
#define ZV_TESTS_SUPPORT_SNAPSHOT_H

#include <map>
#include <string>
#include <vector>

namespace support {

// A directory's own time changes with every name made or removed in it,
// so it is left out unless asked for: two trees made apart never agree on
// it, one tree before and after a run must.
enum class DirectoryTimes { Left, Kept };

// One line per entry; names show bytes outside printable ASCII as <XX>.
std::string Snapshot(const std::string& dir, DirectoryTimes times = DirectoryTimes::Left);
// The same, as name -> line, for comparing entry by entry.
std::map<std::string, std::string> SnapshotEntries(const std::string& dir,
                                                   DirectoryTimes times = DirectoryTimes::Left);

// Entries of before that after lacks or holds differently, and entries of
// after that before lacks, as readable lines; empty when both agree.
std::vector<std::string> TreeChanges(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after);

// A name with bytes outside printable ASCII as <XX>.
std::string Shown(const std::string& name);

}  // namespace support

#endif
