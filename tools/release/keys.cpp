// Reading and writing minisign's key files through libsodium.
#include "tools/release/keys.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/release/passphrase.h"
#include "tools/release/quote.h"

namespace {

const char Comment[] = "untrusted comment: ";
const uint8_t SignatureAlgorithm[2] = {'E', 'd'};
const uint8_t Scrypt[2] = {'S', 'c'};
const uint8_t NoDerivation[2] = {0, 0};
const uint8_t Blake2b[2] = {'B', '2'};

// Where the fields lie in the decoded files.
const size_t kPublicBytes = 2 + kKeyIdSize + kPublicKeySize;
const size_t kSaltSize = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
const size_t kCheckSize = 32;
const size_t kSaltAt = 6, kOpsAt = kSaltAt + kSaltSize, kMemAt = kOpsAt + 8, kIdAt = kMemAt + 8;
const size_t kKeyAt = kIdAt + kKeyIdSize, kCheckAt = kKeyAt + kSecretKeySize;
const size_t kSecretBytes = kCheckAt + kCheckSize;
const size_t kEncryptedBytes = kSecretBytes - kIdAt;  // id, key and check

// What minisign asks of scrypt, and so the most that zv-release gives it.
const uint64_t kOpsLimit = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
const uint64_t kMemLimit = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

// A key file is two short lines; anything longer is no key file.
const size_t kKeyFileMax = 4096;

uint64_t GetLe64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void PutLe64(uint8_t* p, uint64_t value) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Reads the file into `text` and decodes its second line into `bytes`,
// which must then hold exactly bytes.size() bytes. Empty, or why not.
std::string Decode(const std::string& path, const std::string& what, Secret& text, Secret& bytes,
                   FileId* id, bool secret) {
    File file = OpenForReading(path, what);
    if (id) *id = IdOf(file, "the " + what);
    if (secret) {
        struct stat status;
        if (::fstat(file.fd(), &status) != 0) throw SystemFailure("cannot read " + what, errno);
        if (status.st_mode & (S_IRGRP | S_IROTH)) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
            throw Failure(what + " can be read by others (mode " + mode +
                          "); make it private with chmod 600");
        }
    }
    text.used = ReadAt(file, 0, text.data(), text.size(), what);
    if (text.used == text.size()) return "it is longer than a key file";
    const char* start = reinterpret_cast<const char*>(text.data());
    const char* end = start + text.used;
    const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', text.used));
    if (!lineEnd || std::strncmp(start, Comment, sizeof Comment - 1) != 0)
        return "its first line is no \"untrusted comment:\"";
    const char* line = lineEnd + 1;
    const char* stop = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
    if (!stop) stop = end;
    while (stop > line && (stop[-1] == '\r' || stop[-1] == ' ')) --stop;
    size_t decoded = 0;
    const char* last = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), line, size_t(stop - line), nullptr, &decoded,
                          &last, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        last != stop || decoded != bytes.size())
        return "its second line is not the base64 of " + std::to_string(bytes.size()) + " bytes";
    if (std::memcmp(bytes.data(), SignatureAlgorithm, 2) != 0)
        return "it is for another algorithm than Ed25519";
    return "";
}

// BLAKE2b-256 of "Ed", the id and the secret key, which tells a right
// passphrase from a wrong one.
void CheckOf(const uint8_t* decoded, uint8_t* check) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kCheckSize);
    crypto_generichash_update(&state, decoded, 2);
    crypto_generichash_update(&state, decoded + kIdAt, kKeyIdSize + kSecretKeySize);
    crypto_generichash_final(&state, check, kCheckSize);
    sodium_memzero(&state, sizeof state);  // it has seen the secret key
}

// XORs id, key and check with what scrypt makes of the passphrase.
void Crypt(uint8_t* decoded, const Secret& passphrase, const std::string& what) {
    Secret stream(kEncryptedBytes);
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), kEncryptedBytes,
                                           reinterpret_cast<const char*>(passphrase.data()),
                                           passphrase.used, decoded + kSaltAt, GetLe64(decoded + kOpsAt),
                                           size_t(GetLe64(decoded + kMemAt))) != 0)
        throw Failure("cannot derive the key of " + what + " from its passphrase: out of memory");
    for (size_t i = 0; i < kEncryptedBytes; ++i) decoded[kIdAt + i] ^= stream.data()[i];
}

}  // namespace

std::string KeyIdText(const KeyId& id) {
    char text[17];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(GetLe64(id.data())));
    return text;
}

PublicKey SecretKey::Public() const {
    PublicKey pub;
    pub.id = id;
    crypto_sign_ed25519_sk_to_pk(pub.key.data(), key.data());
    return pub;
}

PublicKey ReadPublicKey(const std::string& path) {
    std::string what = "public key " + ShowPath(path);
    Secret text(kKeyFileMax), bytes(kPublicBytes);
    std::string wrong = Decode(path, what, text, bytes, nullptr, false);
    if (!wrong.empty()) throw Failure(what + " is no minisign public key: " + wrong);
    PublicKey key;
    std::memcpy(key.id.data(), bytes.data() + 2, kKeyIdSize);
    std::memcpy(key.key.data(), bytes.data() + 2 + kKeyIdSize, kPublicKeySize);
    return key;
}

SecretKey ReadSecretKey(const std::string& path, FileId* id) {
    std::string what = "secret key " + ShowPath(path);
    Secret text(kKeyFileMax), bytes(kSecretBytes);
    std::string wrong = Decode(path, what, text, bytes, id, true);
    uint8_t* decoded = bytes.data();
    const bool encrypted = std::memcmp(decoded + 2, Scrypt, 2) == 0;
    if (wrong.empty() && !encrypted && std::memcmp(decoded + 2, NoDerivation, 2) != 0)
        wrong = "its key derivation is neither scrypt nor none";
    if (wrong.empty() && std::memcmp(decoded + 4, Blake2b, 2) != 0)
        wrong = "its checksum is not BLAKE2b";
    if (!wrong.empty()) throw Failure(what + " is no minisign secret key: " + wrong);

    uint8_t check[kCheckSize];
    if (encrypted) {
        // A key file asking for more would have scrypt take more memory
        // or time than minisign ever does.
        if (GetLe64(decoded + kOpsAt) > kOpsLimit || GetLe64(decoded + kMemAt) > kMemLimit)
            throw Failure(what + " asks for more scrypt work than minisign's keys do");
        Secret passphrase = ReadPassphrase(
            "Passphrase of " + what + ": ", false,
            what + " is encrypted: give its passphrase at a terminal or as the first line of "
                   "standard input");
        Crypt(decoded, passphrase, what);
        CheckOf(decoded, check);
        bool right = sodium_memcmp(check, decoded + kCheckAt, kCheckSize) == 0;
        sodium_memzero(check, sizeof check);
        if (!right) throw Failure("wrong passphrase for " + what);
    } else if (!sodium_is_zero(decoded + kCheckAt, kCheckSize)) {
        CheckOf(decoded, check);
        bool holds = sodium_memcmp(check, decoded + kCheckAt, kCheckSize) == 0;
        sodium_memzero(check, sizeof check);
        if (!holds) throw Failure(what + " is damaged: its checksum does not hold");
    }
    SecretKey key;
    std::memcpy(key.id.data(), decoded + kIdAt, kKeyIdSize);
    std::memcpy(key.key.data(), decoded + kKeyAt, kSecretKeySize);
    // minisign leaves the check zero in a key without a passphrase, which
    // then cannot tell a damaged key; the public half made again from the
    // seed can.
    Secret again(kSecretKeySize);
    uint8_t pub[kPublicKeySize];
    crypto_sign_seed_keypair(pub, again.data(), key.key.data());
    if (sodium_memcmp(again.data(), key.key.data(), kSecretKeySize) != 0)
        throw Failure(what + " is damaged: its public half does not belong to its seed");
    return key;
}

SecretKey MakeSecretKey() {
    SecretKey key;
    uint8_t pub[kPublicKeySize];
    randombytes_buf(key.id.data(), kKeyIdSize);
    crypto_sign_keypair(pub, key.key.data());
    return key;
}

std::string PublicKeyText(const PublicKey& key) {
    uint8_t bytes[kPublicBytes];
    std::memcpy(bytes, SignatureAlgorithm, 2);
    std::memcpy(bytes + 2, key.id.data(), kKeyIdSize);
    std::memcpy(bytes + 2 + kKeyIdSize, key.key.data(), kPublicKeySize);
    char base64[sodium_base64_ENCODED_LEN(kPublicBytes, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, bytes, kPublicBytes, sodium_base64_VARIANT_ORIGINAL);
    return std::string(Comment) + "minisign public key " + KeyIdText(key.id) + "\n" + base64 + "\n";
}

Secret SecretKeyText(const SecretKey& key, const Secret* passphrase) {
    const bool encrypted = passphrase && passphrase->used > 0;
    Secret bytes(kSecretBytes);
    uint8_t* decoded = bytes.data();
    std::memcpy(decoded, SignatureAlgorithm, 2);
    std::memcpy(decoded + 2, encrypted ? Scrypt : NoDerivation, 2);
    std::memcpy(decoded + 4, Blake2b, 2);
    std::memcpy(decoded + kIdAt, key.id.data(), kKeyIdSize);
    std::memcpy(decoded + kKeyAt, key.key.data(), kSecretKeySize);
    CheckOf(decoded, decoded + kCheckAt);
    if (encrypted) {
        randombytes_buf(decoded + kSaltAt, kSaltSize);
        PutLe64(decoded + kOpsAt, kOpsLimit);
        PutLe64(decoded + kMemAt, kMemLimit);
        Crypt(decoded, *passphrase, "the new secret key");
    }
    const std::string comment = std::string(Comment) + "minisign " +
                                (encrypted ? "encrypted" : "unencrypted") + " secret key\n";
    const size_t encoded = sodium_base64_ENCODED_LEN(kSecretBytes, sodium_base64_VARIANT_ORIGINAL);
    Secret text(comment.size() + encoded + 1);
    std::memcpy(text.data(), comment.data(), comment.size());
    char* base64 = reinterpret_cast<char*>(text.data() + comment.size());
    sodium_bin2base64(base64, encoded, decoded, kSecretBytes, sodium_base64_VARIANT_ORIGINAL);
    text.used = comment.size() + encoded;  // the terminating zero becomes the line end
    text.data()[text.used - 1] = '\n';
    return text;
}
