// What the robustness tests share: releases packed by zv-release (cached
// per member sizes), their FileTable read and patched through the key run,
// the directories a new installation and an upgrade start from, the tree
// a clean installation leaves, and the sampling of long sweeps.
#ifndef ZV_TESTS_ROBUSTNESS_SCENARIO_H
#define ZV_TESTS_ROBUSTNESS_SCENARIO_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/host.h"

namespace robust {

using host::Outcome;
using host::ScratchDir;

// Members of 0 to 40,000 bytes: one, two and three passes, the 16 KiB
// boundary on both sides, an empty member and names with the byte 0xFF.
extern const std::vector<long> SmallSizes;
// The releases a sweep over member writes runs on: the small one, and in
// a full run also one with a 1 MiB member and the sample's sizes.
std::vector<std::vector<long>> SweepSizes();

struct Release {
    std::vector<long> sizes;
    std::string bytes;                           // the packed file
    std::map<std::string, std::string> members;  // name -> plain bytes
};
// Packed once per set of sizes and kept for the whole test program.
const Release& PackedRelease(const std::vector<long>& sizes = SmallSizes);

// What the tests expect, from the test oracle: the format, its table read
// and written through the key run, the names and the texts.
using spec::CrLfLines;
using spec::kHeaderSize;
using spec::kTotalLengthField;
using spec::LengthField;
using spec::MemberKey;
using spec::MemberNames;
using spec::ObsoleteDataFiles;  // the ObsoleteFiles after the release
using spec::OffsetField;
using spec::OldProgramFiles;
using spec::ReleaseName;
using spec::SetTableField;
using spec::TableField;

// A new installation's directory: the release, the obsolete data files,
// NODELIST.AUT and a file of the user's; all with fixed times.
void PlaceNewInstallation(const ScratchDir& dir, const std::string& releaseBytes);
// An old installation: the same plus the twelve old program files, the
// version file, a node file and a data file.
void PlaceOldInstallation(const ScratchDir& dir, const std::string& releaseBytes);

// Runs the release in dir (as ./ZV-1057B.EXE, through a wrapper such as
// strace when given).
Outcome RunRelease(const ScratchDir& dir, const std::string& answers,
                   const std::map<std::string, std::string>& env = {},
                   const std::vector<std::string>& wrapper = {});

// strace as a wrapper that applies the injection (its "inject=write:"
// part left out) to the writes on the twelve member files only.
std::vector<std::string> InjectingIntoMemberWrites(const ScratchDir& dir, const std::string& injection);
bool StraceCanInject();

// What a clean new installation of this release leaves, from a run of its own.
const std::map<std::string, std::string>& CleanInstallationTree(const Release& release);

// The second run after a fault is lifted: a new installation again, or,
// when the first run left a ZV.EXE, an upgrade at level 1 with no command
// interpreter, continuing past both problem prompts.
Outcome RunAgain(const ScratchDir& dir);

// The transcript of a new installation's extraction, with the members in
// failed reported as unable to write, and the end that follows.
std::string NewInstallationHead();
std::string ExtractionWithFailures(const std::vector<long>& sizes, const std::vector<bool>& failed);
std::string IncompleteEnd();
// The nodelist note and the closing lines of a complete new installation.
std::string CompleteEnd();

// Long sweeps: every point when ZV_ROBUSTNESS_FULL=1, else a sample of at
// most about a dozen evenly spread points that keeps both ends.
bool FullRun();
std::vector<long> Sample(long first, long last);
// Writes "[figure] what: count" to standard output for the run's report.
void Figure(const std::string& what, long count);

std::string Hex(long value);

}  // namespace robust

#endif
