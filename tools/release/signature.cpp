// Signing a release, and checking its signature, through libsodium.
#include "tools/release/signature.h"

#include <sodium.h>

#include <cstring>

#include "tools/release/quote.h"

static_assert(kSignatureOffset + kSignatureBlockSize == kMemberKeyBase,
              "the block ends where the member keys begin");
// The signature is the last field, so copying kSignatureBytes from or to it stays inside the
// block.
static_assert(kSignatureField + int(kSignatureBytes) == kSignatureBlockSize, "the block is full");

namespace {

const uint8_t Magic[4] = {'Z', 'V', 'S', 'G'};
// Ed25519 of a BLAKE2b-512 hash, as minisign names it, and two zero bytes.
const uint8_t Kind[4] = {'E', 'D', 0, 0};

// Adds the bytes from `from` up to, but not including, `to` to a running hash. Calls on the same
// state join up as one message, which lets DigestOf put other bytes between two stretches. An
// empty range adds nothing and opens no reader.
void Hash(crypto_generichash_state& state, const File& file, int64_t from, int64_t to,
          const std::string& what) {
    if (to <= from) return;
    MappedReader reader(file, from, to - from, what);
    size_t got;
    while (const uint8_t* stretch = reader.Next(&got)) crypto_generichash_update(&state, stretch, got);
}

std::string Base64(const uint8_t* bytes, size_t size) {
    // The encoded length counts a terminating zero: 3 bytes need 4 characters and that zero, 5 in
    // all.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&text[0], text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating zero
    return text;
}

}  // namespace

// The key id and signature are copied whatever the block holds, so they mean something only once
// `present` and `known` have been looked at. `known` is never true without `present`.
SignatureBlock ReadSignatureBlock(const Header& header) {
    const uint8_t* block = header.data() + kSignatureOffset;
    SignatureBlock read;
    read.present = std::memcmp(block + kSignatureMagicField, Magic, sizeof Magic) == 0;
    read.known = read.present && std::memcmp(block + kSignatureKindField, Kind, sizeof Kind) == 0;
    std::memcpy(read.id.data(), block + kSignatureKeyIdField, kKeyIdSize);
    std::memcpy(read.signature.data(), block + kSignatureField, kSignatureBytes);
    return read;
}

// Doesn't start libsodium itself. SignRelease and MinisigText call DigestOf first, which does.
Signature SignBytes(const SecretKey& key, const uint8_t* message, size_t size) {
    Signature signature;
    crypto_sign_detached(signature.data(), nullptr, message, size, key.key.data());
    return signature;
}

bool SignatureHolds(const Signature& signature, const uint8_t* message, size_t size,
                    const PublicKey& key) {
    StartSodium();
    return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

// With `blockAsZero`, the signature block counts as zeros whatever it holds. A signature can't
// cover its own bytes, and this way the digest is the same before signing, after it and when
// signing again. Without it, the file is hashed as it stands.
Digest DigestOf(const File& file, int64_t size, bool blockAsZero, const std::string& what) {
    StartSodium();
    crypto_generichash_state state;
    // No key, and a length that must match the one given to crypto_generichash_final. BLAKE2b
    // mixes the length into the hash, so a shorter digest would not be the start of a longer one.
    crypto_generichash_init(&state, nullptr, 0, sizeof(Digest));
    if (blockAsZero) {
        const uint8_t zero[kSignatureBlockSize] = {};
        Hash(state, file, 0, kSignatureOffset, what);
        crypto_generichash_update(&state, zero, sizeof zero);
        Hash(state, file, kSignatureOffset + kSignatureBlockSize, size, what);
    } else {
        Hash(state, file, 0, size, what);
    }
    Digest digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

// Signs the digest, not the file's bytes, then overwrites whatever block was there. Only the file
// changes: a Header read earlier still holds the old block.
void SignRelease(const File& file, int64_t size, const SecretKey& key, const std::string& what) {
    Digest digest = DigestOf(file, size, true, what);
    Signature signature = SignBytes(key, digest.data(), digest.size());
    uint8_t block[kSignatureBlockSize];
    std::memcpy(block + kSignatureMagicField, Magic, sizeof Magic);
    std::memcpy(block + kSignatureKindField, Kind, sizeof Kind);
    std::memcpy(block + kSignatureKeyIdField, key.id.data(), kKeyIdSize);
    std::memcpy(block + kSignatureField, signature.data(), kSignatureBytes);
    WriteAt(file, kSignatureOffset, block, sizeof block, what);
}

// minisign's signature file: the signature of the file's hash, and a
// second one of that signature and the trusted comment, which names the
// file. No time stamp, so that the same release and key give the same file.
std::string MinisigText(const File& file, int64_t size, const SecretKey& key,
                        const std::string& name, const std::string& what) {
    // The signature block is hashed as it stands here, so a release has to be signed with
    // SignRelease before this is called. Writing the block afterwards would make this signature
    // fail.
    Digest digest = DigestOf(file, size, false, what);
    Signature signature = SignBytes(key, digest.data(), digest.size());
    uint8_t line[2 + kKeyIdSize + kSignatureBytes];
    // Only the two letters: the zero bytes of Kind belong to the release's own block, not to
    // minisign's format.
    std::memcpy(line, Kind, 2);
    std::memcpy(line + 2, key.id.data(), kKeyIdSize);
    std::memcpy(line + 2 + kKeyIdSize, signature.data(), kSignatureBytes);
    // The comment is one line whatever the name holds.
    std::string comment = "file:";
    for (unsigned char c : name) comment += c < 0x20 || c == 0x7F ? '?' : char(c);
    comment += "\thashed";
    // The second signature covers the raw signature bytes, not their Base64, followed by the
    // comment without its "trusted comment: " label. It uses the comment after replacement, the
    // same text that is printed, or a verifier would hash something else.
    std::string signed_(signature.begin(), signature.end());
    signed_ += comment;
    Signature global =
        SignBytes(key, reinterpret_cast<const uint8_t*>(signed_.data()), signed_.size());
    return "untrusted comment: signature from zv-release secret key\n" +
           Base64(line, sizeof line) + "\ntrusted comment: " + comment + "\n" +
           Base64(global.data(), global.size()) + "\n";
}

// Returns an empty string when the signature holds. The cheap checks on the header come first, so
// the whole file is hashed only when the block names this key. The id only chooses the message;
// the signature check decides.
std::string SignatureFault(const Release& release, const PublicKey& key, const std::string& keyWhat) {
    SignatureBlock block = ReadSignatureBlock(release.header);
    if (!block.present) return "not signed: it holds no signature block";
    if (!block.known) return "its signature block is of a kind that zv-release does not know";
    if (block.id != key.id)
        return "signed by key " + KeyIdText(block.id) + ", not by key " + KeyIdText(key.id) + " of " +
               keyWhat;
    Digest digest = DigestOf(release.file, release.size, true, ShowPath(release.path));
    if (!SignatureHolds(block.signature, digest.data(), digest.size(), key))
        return "the signature of key " + KeyIdText(key.id) +
               " does not hold: the release was changed after it was signed";
    return "";
}

// Repeats the id that the block claims and checks nothing.
std::string SignerOf(const Release& release) {
    SignatureBlock block = ReadSignatureBlock(release.header);
    return block.present ? "signed by key " + KeyIdText(block.id) : "not signed";
}

// Returns text to append to a line about the release. Without a key, an unsigned release adds
// nothing and a signed one is reported as unchecked. With a key, any fault throws, a missing
// signature included, so a return means that the signature held.
std::string CheckSignature(const Release& release, const std::string& keyPath) {
    if (keyPath.empty())
        return ReadSignatureBlock(release.header).present
                   ? "; " + SignerOf(release) + ", signature present but unchecked (give --key)"
                   : "";
    const std::string keyWhat = ShowPath(keyPath);
    PublicKey key = ReadPublicKey(keyPath);
    std::string fault = SignatureFault(release, key, keyWhat);
    if (!fault.empty()) throw Failure(ShowPath(release.path) + ": " + fault);
    return "; signed by key " + KeyIdText(key.id) + " of " + keyWhat + ", signature verified";
}
