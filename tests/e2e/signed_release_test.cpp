// A signed release installs as the unsigned one of the same seed does: the
// installer never reads the signature block, which lies outside the table
// and the keys.
#include <gtest/gtest.h>

#include "tests/support/host.h"

using namespace host;

namespace {

const std::vector<long> Sizes = {40000, 16384, 16385, 0, 70000, 4096, 5, 100, 1, 2, 3, 4};

TEST(SignedRelease, InstallsWithTheSameTranscriptAndFilesAsTheUnsignedOne) {
    // The keys get a directory of their own, so that they don't appear in the file lists compared
    // below.
    ScratchDir source, keys, plain, signedTarget;
    MakeMembers(source, Sizes);
    Outcome made = support::RunIn(keys.path(), {ReleaseToolPath(), "keygen", "--secret", "k.key", "--public",
                                                "k.pub", "--no-passphrase"},
                                  "");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    ASSERT_EQ(Pack(source.path(), plain.file("ZV-1057B.EXE"), 5), 0);
    // The seed matches the 5 given to Pack above, which leaves the signature as the intended
    // difference.
    Outcome packed = support::RunIn(".", {ReleaseToolPath(), "pack", "-o", signedTarget.file("ZV-1057B.EXE"),
                                          "--installer", InstallerPath(), "--seed", "5", "--sign",
                                          keys.file("k.key"), source.path()},
                                    "");
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    // Without this check, a pack that ignored --sign would let every later comparison pass.
    ASSERT_NE(plain.read("ZV-1057B.EXE"), signedTarget.read("ZV-1057B.EXE"));

    Outcome unsignedRun = RunIn(plain.path(), plain.file("ZV-1057B.EXE"), {}, "y\r\n");
    Outcome signedRun = RunIn(signedTarget.path(), signedTarget.file("ZV-1057B.EXE"), {}, "y\r\n");
    // Checked against 0 first, so two runs that fail alike cannot pass as equal.
    EXPECT_EQ(signedRun.exitCode, 0);
    EXPECT_EQ(signedRun.exitCode, unsignedRun.exitCode);
    EXPECT_EQ(MaskLabels(signedRun.output), MaskLabels(unsignedRun.output));
    // The loop below walks only the unsigned run's names, so a file left by the signed run alone
    // would show up only here.
    EXPECT_EQ(signedTarget.names(), plain.names());
    for (const std::string& name : plain.names()) EXPECT_EQ(signedTarget.read(name), plain.read(name)) << name;
}

}  // namespace
