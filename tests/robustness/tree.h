// Directory trees as the robustness tests compare them: a line per entry
// with its type, mode, size, modification time, DOS attribute and SHA-256,
// and set-up with fixed times, so that two directories made the same way
// snapshot the same.
#ifndef ZV_TESTS_ROBUSTNESS_TREE_H
#define ZV_TESTS_ROBUSTNESS_TREE_H

#include <map>
#include <string>
#include <vector>

namespace robust {

// One line per entry, sorted by name, directories followed into; names
// show bytes outside printable ASCII as <XX>.
std::string Snapshot(const std::string& dir);
// The same, as name -> line, for comparing entry by entry.
std::map<std::string, std::string> SnapshotEntries(const std::string& dir);

// Writes a file with mode 0644 and a fixed modification time.
void PlaceFile(const std::string& path, const std::string& bytes);
void SetFixedTime(const std::string& path);
void CopyFile(const std::string& from, const std::string& to, unsigned mode = 0755);

// Entries of before that after lacks or holds differently, and entries of
// after that before lacks, as readable lines; empty when both agree.
std::vector<std::string> TreeChanges(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after);

std::string Shown(const std::string& name);

}  // namespace robust

#endif
