// Key pairs and signed packs for the signing tests.
#include "tests/release/signing_fixture.h"

#include "tests/support/run.h"

// Turns the steps that the signing tests repeat into command lines for zv-release and minisign,
// and hands back what came of them. Both ways of making a pair choose the paths, run the tool,
// then take the id from the comment line of the public key file, as the text behind its last
// space. An empty file gives an empty id, and a line without a space is taken whole.
std::string KeyIdOf(const std::string& publicKeyPath) {
    std::vector<std::string> lines = SplitLines(ReadBytes(publicKeyPath));
    if (lines.empty()) return "";
    return lines[0].substr(lines[0].rfind(' ') + 1);
}

Outcome Minisign(const std::string& dir, const std::vector<std::string>& args,
                 const std::string& input) {
    std::vector<std::string> argv{"minisign"};
    // argv[0] is the program's name, so the caller's arguments start behind it.
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome = support::RunIn(dir, argv, input);
    EXPECT_NE(outcome.exitCode, support::kCannotStart)
        << "minisign is not installed; scripts/setup.sh installs it";
    return outcome;
}

KeyPair SigningTest::Keygen(const std::string& name, const std::string& passphrase) {
    KeyPair pair{Path(name + ".key"), Path(name + ".pub"), passphrase, ""};
    std::vector<std::string> args{"keygen", "--secret", pair.secret, "--public", pair.publicKey};
    if (passphrase.empty()) args.push_back("--no-passphrase");
    Outcome made = Run(args, passphrase + "\n");
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    pair.id = KeyIdOf(pair.publicKey);
    return pair;
}

KeyPair SigningTest::MinisignKeys(const std::string& name, const std::string& passphrase) {
    KeyPair pair{Path(name + ".key"), Path(name + ".pub"), passphrase, ""};
    std::vector<std::string> args{"-G", "-p", pair.publicKey, "-s", pair.secret};
    if (passphrase.empty()) args.push_back("-W");
    // minisign -G asks for a passphrase twice, the second time to confirm it, so it goes in as two
    // lines where keygen gets one.
    Outcome made = Minisign(root_, args, passphrase + "\n" + passphrase + "\n");
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    pair.id = KeyIdOf(pair.publicKey);
    return pair;
}

Outcome SigningTest::PackSigned(const std::string& out, const KeyPair& key,
                                const std::vector<std::string>& extra) {
    std::vector<std::string> args{"pack", "-o", out, "--installer", installer_, "--sign", key.secret};
    // The extra options go in before the members' directory, which stays the last argument.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(members_);
    return Run(args, key.passphrase.empty() ? "" : key.passphrase + "\n");
}

Outcome SigningTest::Run(const std::vector<std::string>& args, const std::string& input) {
    RunOptions options;
    options.input = input;
    return RunTool(args, options);
}
