// Ed25519 keys in minisign's file formats, so that a key pair made by
// `minisign -G` signs releases and one made by `zv-release keygen` serves
// minisign. Each file is an "untrusted comment:" line and a base64 line:
//   public: "Ed", the key id (8 bytes), the public key (32)
//   secret: "Ed", the key derivation ("Sc" for scrypt, or two zero bytes
//           for none), "B2", the scrypt salt (32), its opslimit and
//           memlimit (64-bit little-endian each), then the key id, the
//           secret key (64) and a BLAKE2b-256 of "Ed", id and key (32),
//           these 104 bytes XORed with the scrypt output of the passphrase.
#ifndef ZV_TOOLS_RELEASE_KEYS_H
#define ZV_TOOLS_RELEASE_KEYS_H

#include <array>
#include <cstdint>
#include <string>

#include "tools/release/files.h"
#include "tools/release/secret.h"

const size_t kKeyIdSize = 8;
const size_t kPublicKeySize = 32;
const size_t kSecretKeySize = 64;
const size_t kSignatureBytes = 64;  // of an Ed25519 signature
using KeyId = std::array<uint8_t, kKeyIdSize>;

// The key id as minisign shows it: the id read as a little-endian number,
// in upper-case hex without leading zeros.
std::string KeyIdText(const KeyId& id);

struct PublicKey {
    KeyId id{};
    std::array<uint8_t, kPublicKeySize> key{};
};

// A secret key in guarded memory, with the id and public key that go
// with it.
struct SecretKey {
    KeyId id{};
    Secret key{kSecretKeySize};  // libsodium's form: the seed, then the public key
    PublicKey Public() const;
};

// Reads a public key file; a Failure names what is wrong with it.
PublicKey ReadPublicKey(const std::string& path);

// Reads a secret key file. It must be a regular file that neither its
// group nor others can read; an encrypted one asks for its passphrase
// (passphrase.h). `id` receives the file's device and inode.
SecretKey ReadSecretKey(const std::string& path, FileId* id);

// A new random key pair.
SecretKey MakeSecretKey();

// The two files' texts. With a passphrase (used > 0) the secret key is
// encrypted with scrypt at minisign's limits; without, it is stored plain.
std::string PublicKeyText(const PublicKey& key);
Secret SecretKeyText(const SecretKey& key, const Secret* passphrase);

#endif
