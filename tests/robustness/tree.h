// Set-up of the robustness tests' directories with fixed times, so that
// two directories made the same way snapshot the same (support/snapshot.h).
#ifndef ZV_TESTS_ROBUSTNESS_TREE_H
#define ZV_TESTS_ROBUSTNESS_TREE_H

#include <string>

#include "tests/support/snapshot.h"

namespace robust {

using support::Shown;
using support::Snapshot;
using support::SnapshotEntries;
using support::TreeChanges;

// Writes a file with mode 0644 and a fixed modification time.
void PlaceFile(const std::string& path, const std::string& bytes);
void SetFixedTime(const std::string& path);
void CopyFile(const std::string& from, const std::string& to, unsigned mode = 0755);

}  // namespace robust

#endif
