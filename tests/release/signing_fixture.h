// What the signing tests share: key pairs made by `zv-release keygen` and
// by `minisign -G`, with and without a passphrase, signed packs, and runs
// of minisign itself, which the project installs for these tests.
#ifndef ZV_TESTS_RELEASE_SIGNING_FIXTURE_H
#define ZV_TESTS_RELEASE_SIGNING_FIXTURE_H

#include <string>
#include <vector>

#include "tests/release/fixture.h"

struct KeyPair {
    std::string secret, publicKey;  // paths
    std::string passphrase;         // empty: stored without one
    std::string id;                 // as the public key's comment names it
};

// The id that a public key file's comment names ("minisign public key ID").
std::string KeyIdOf(const std::string& publicKeyPath);

// minisign with `args` in `dir`, `input` on standard input.
Outcome Minisign(const std::string& dir, const std::vector<std::string>& args,
                 const std::string& input = "");

class SigningTest : public ReleaseTest {
protected:
    // A pair under Path(name + ".key") and Path(name + ".pub").
    KeyPair Keygen(const std::string& name, const std::string& passphrase = "");
    KeyPair MinisignKeys(const std::string& name, const std::string& passphrase = "");
    // Packs the standard members, signed by `key`, its passphrase given
    // as the first line of standard input.
    Outcome PackSigned(const std::string& out, const KeyPair& key,
                       const std::vector<std::string>& extra = {});
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "");
};

#endif
