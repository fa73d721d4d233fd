// The release's signature: a block of kSignatureBlockSize bytes at
// kSignatureOffset, in the fill before the member keys, that the installer
// never reads. It holds the magic "ZVSG", the kind "ED" and two zero
// bytes, the signing key's id and an Ed25519 signature of the BLAKE2b-512
// hash of the whole release file, the block's own bytes taken as zero
// (minisign's hashed signatures are of the same kind). Also the .minisig
// file that minisign itself checks.
#ifndef ZV_TOOLS_RELEASE_SIGNATURE_H
#define ZV_TOOLS_RELEASE_SIGNATURE_H

#include <array>
#include <cstdint>
#include <string>

#include "tools/release/examine.h"
#include "tools/release/keys.h"

using Signature = std::array<uint8_t, kSignatureBytes>;
using Digest = std::array<uint8_t, 64>;

struct SignatureBlock {
    bool present = false;  // the magic stands at the block's place
    bool known = false;    // and the kind is "ED" with its two zero bytes
    KeyId id{};
    Signature signature{};
};
SignatureBlock ReadSignatureBlock(const Header& header);

// Ed25519 as the tool signs and checks, through libsodium.
Signature SignBytes(const SecretKey& key, const uint8_t* message, size_t size);
bool SignatureHolds(const Signature& signature, const uint8_t* message, size_t size,
                    const PublicKey& key);

// BLAKE2b-512 of the file's first `size` bytes, the block's bytes taken as
// zero when `blockAsZero`.
Digest DigestOf(const File& file, int64_t size, bool blockAsZero, const std::string& what);

// Signs the release in `file`, `size` bytes written, and writes the block.
void SignRelease(const File& file, int64_t size, const SecretKey& key, const std::string& what);

// The .minisig text for the file as it is, its name in the trusted comment.
std::string MinisigText(const File& file, int64_t size, const SecretKey& key,
                        const std::string& name, const std::string& what);

// Empty when `key` signed the release and its signature holds; otherwise
// the one line that says why not. `keyWhat` names the key file.
std::string SignatureFault(const Release& release, const PublicKey& key, const std::string& keyWhat);

// "signed by key ID" or "not signed", as far as the block says.
std::string SignerOf(const Release& release);

// verify's part, done before anything else, since a release that the key
// does not vouch for is refused on that alone: with a public key file, the
// tail of verify's line, or a Failure that says why not; without one, a
// note that the signature is there but unchecked, or nothing.
std::string CheckSignature(const Release& release, const std::string& keyPath);

#endif
