// The DOS program on a signed release: the same requests, output and files
// as on the unsigned release of the same seed, since nothing it reads
// lies in the signature block.
#include <gtest/gtest.h>

#include "request_log.h"
#include "scenario.h"
#include "tests/spec/layout.h"
#include "tests/support/host.h"

using namespace dos;

namespace {

// The requests in order, console writes left out: the random labels
// before the member names differ in length from run to run.
std::vector<std::string> RequestsApartFromTheConsole(const Outcome& outcome) {
    std::vector<std::string> kept;
    for (const Request& r : RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE")) {
        if (r.function() == 0x40 && r.bx == 1) continue;
        std::string line = std::to_string(r.ax) + " " + std::to_string(r.bx) + " " + std::to_string(r.cx) + " " +
                           std::to_string(r.dx);
        for (const std::string& name : r.names) line += " " + name;
        kept.push_back(line);
    }
    return kept;
}

TEST(DosSignedRelease, MakesTheSameRequestsAndOutputAsOnTheUnsignedRelease) {
    host::ScratchDir work;
    work.makeDirectory("members");
    for (const auto& [name, bytes] : Members()) work.write("members/" + name, bytes);
    const std::string tool = host::ReleaseToolPath();
    ASSERT_EQ(support::RunIn(work.path(), {tool, "keygen", "--secret", "k.key", "--public", "k.pub", "--no-passphrase"},
                             "")
                  .exitCode,
              0);
    // The release of the DOS tests, made again with the same seed and signed.
    support::Outcome packed = support::RunIn(work.path(), {tool, "pack", "-o", "signed.exe", "--installer", ZV_DOS_INSTALLER,
                                                  "--seed", "1", "--sign", "k.key", "members"},
                                    "");
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    const std::string signedRelease = work.read("signed.exe");
    ASSERT_EQ(signedRelease.size(), DosRelease().size());
    ASSERT_NE(signedRelease, DosRelease());
    ASSERT_EQ(signedRelease.substr(0, spec::kSignatureOffset), DosRelease().substr(0, spec::kSignatureOffset));
    ASSERT_EQ(signedRelease.substr(spec::kMemberKeyBase), DosRelease().substr(spec::kMemberKeyBase)) << "only the block differs";

    Scenario scenario;
    scenario.files = {{"NODELIST.AUT", "nodes\r\n"}};
    scenario.answers = "y\r\n";
    scenario.logRequests = true;
    Outcome plain = RunInDos(scenario);
    scenario.alterRelease = [&](const std::string&) { return signedRelease; };
    Outcome signedRun = RunInDos(scenario);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(signedRun.exitCode, plain.exitCode);
    EXPECT_EQ(signedRun.output, plain.output);
    EXPECT_EQ(signedRun.files, plain.files);
    std::vector<std::string> requests = RequestsApartFromTheConsole(plain);
    EXPECT_GT(requests.size(), 50u);
    EXPECT_EQ(RequestsApartFromTheConsole(signedRun), requests);
}

}  // namespace
