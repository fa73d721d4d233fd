// The host runner: members, packing, running, transcripts.
#include "tests/support/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/fake/zip_image.h"
#include "tests/spec/names.h"
#include "tests/spec/texts.h"
#include "tests/support/snapshot.h"

namespace host {

using spec::MemberNames;

std::string InstallerPath() { return ZV_INSTALLER; }
std::string ReleaseToolPath() { return ZV_RELEASE; }

// Each member's generator starts from a seed of its own made from n + 1, so the same sizes give
// the same bytes on every run. sizes needs an entry for each member name: at() throws when one is
// missing, and surplus entries go unused.
std::map<std::string, std::string> MakeMembers(const ScratchDir& dir, const std::vector<long>& sizes) {
    std::map<std::string, std::string> members;
    for (size_t n = 0; n < MemberNames.size(); ++n) {
        std::string bytes(static_cast<size_t>(sizes.at(n)), '\0');
        uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
        for (char& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat quickly: with
            // both constants odd, the lowest bit just alternates.
            byte = static_cast<char>(state >> 24);
        }
        dir.write(MemberNames[n], bytes);
        members[MemberNames[n]] = bytes;
    }
    return members;
}

int Pack(const std::string& membersDir, const std::string& out, int seed, const std::string& installer) {
    Outcome run = support::RunIn(".", {ReleaseToolPath(), "pack", "-o", out, "--installer",
                                       installer.empty() ? InstallerPath() : installer, "--seed",
                                       std::to_string(seed), membersDir},
                                 "");
    // Callers get only the exit code, so the tool's own messages go to the test log here.
    if (run.exitCode != 0) fprintf(stderr, "%s%s", run.output.c_str(), run.errors.c_str());
    return run.exitCode;
}

Outcome RunIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
            const std::string& input, const std::map<std::string, std::string>& env) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::RunIn(dir, argv, input, env);
}

std::string MaskLabels(const std::string& output) {
    std::string masked;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        // A last piece without CR LF runs to the end of the output; it cannot match a label line
        // and is copied unchanged.
        size_t stop = end == std::string::npos ? output.size() : end + 2;
        std::string line = output.substr(start, stop - start);
        // A label line may follow the blanking of the previous member's
        // progress on the same physical line.
        size_t labelAt = line.rfind('\r', line.size() >= 2 ? line.size() - 3 : 0);
        // The search starts before the line's own CR: in a 40-byte line that CR is at 38 and the
        // search begins at 37. With no earlier CR the label starts the line.
        labelAt = labelAt == std::string::npos ? 0 : labelAt + 1;
        std::string rest = line.substr(labelAt);
        for (const std::string& name : MemberNames) {
            // A label line is 19 bytes of label, the name and CR LF, so a name of 10 bytes needs a
            // rest of 31. The size is tested first because compare throws for a position past the
            // end.
            if (rest.size() == 19 + name.size() + 2 && rest.compare(19, name.size(), name) == 0 &&
                rest.compare(19 + name.size(), 2, "\r\n") == 0) {
                std::string label = rest.substr(0, 19);
                EXPECT_NE(std::find(spec::Labels.begin(), spec::Labels.end(), label), spec::Labels.end())
                    << "not a label: [" << label << "]";
                // The progress bytes before labelAt stay in the line, so a transcript comparison
                // still covers them.
                line = line.substr(0, labelAt) + "<label>" + name + "\r\n";
                break;
            }
        }
        masked += line;
        start = stop;
    }
    return masked;
}

std::string Snapshot(const ScratchDir& dir) { return support::Snapshot(dir.path(), support::DirectoryTimes::Kept); }

std::string ExtractionTranscript(const std::vector<long>& sizes) {
    std::string text;
    for (size_t n = 0; n < sizes.size(); ++n)
        text += "<label>" + MemberNames[n] + "\r\n" + spec::ProgressFor(sizes[n]);
    return text;
}

std::string WriteWholeArchive(const std::string& target) {
    return fake::PrintfCommand(fake::SmallZip()) + " >" + target;
}

}  // namespace host
