// The host runner that the end-to-end, DOS and robustness tests share: real
// releases packed by zv-release, run by the host installer in fresh
// temporary directories with answers on standard input.
#ifndef ZV_TESTS_SUPPORT_HOST_H
#define ZV_TESTS_SUPPORT_HOST_H

#include <map>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/scratch.h"

namespace host {

using support::Outcome;
using support::ScratchDir;

// Twelve member files of the given sizes (deterministic contents) in dir.
std::map<std::string, std::string> MakeMembers(const ScratchDir& dir, const std::vector<long>& sizes);

// Packs dir's members with zv-release into out; returns zv-release's exit code.
int Pack(const std::string& membersDir, const std::string& out, int seed = 1,
         const std::string& installer = "");

// Runs program in dir with args, input on stdin, env additions (a value of
// support::kUnset removes the variable), within support::RunIn's limits.
Outcome RunIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
            const std::string& input, const std::map<std::string, std::string>& env = {});

// Replaces each label in front of a member name with "<label>", after
// checking that it is one of the sixteen; a label that is not fails the test.
std::string MaskLabels(const std::string& output);

// Every entry of dir with its times, contents and attributes, for telling
// whether a run changed anything at all.
std::string Snapshot(const ScratchDir& dir);

// The label lines (masked) and progress of twelve members of these sizes.
std::string ExtractionTranscript(const std::vector<long>& sizes);

std::string InstallerPath();
std::string ReleaseToolPath();
using support::ReadFile;

// A sh command that writes a small whole ZIP archive to target (a shell
// word), for interpreters that stand in for PKZIP.
std::string WriteWholeArchive(const std::string& target);

}  // namespace host

#endif
