// The commands of zv-release. Each returns the exit code; a Failure
// thrown out of one is a single-line error with exit code 1. What they
// print goes through streams.h.
#ifndef ZV_TOOLS_RELEASE_COMMANDS_H
#define ZV_TOOLS_RELEASE_COMMANDS_H

#include <cstdint>
#include <string>

struct PackOptions {
    std::string dir;                   // holds the twelve members
    std::string out = "ZV-1057B.EXE";
    std::string installer;             // empty: zv-install beside this program
    uint64_t seed = 0;                 // chooses the fill, and with it every key
    std::string sign;                  // the secret key that signs it; empty: unsigned
    bool minisig = false;              // also write OUT.minisig for minisign
};

struct KeygenOptions {
    std::string secret, publicKey;
    bool noPassphrase = false;
};

int Pack(const PackOptions& options);
int List(const std::string& release, bool json);
// dir and key (a public key file) may be empty.
int Verify(const std::string& release, const std::string& dir, const std::string& key);
int Keygen(const KeygenOptions& options);
int Extract(const std::string& release, const std::string& dir, bool force);

#endif
