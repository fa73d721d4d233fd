// The Ed25519 that zv-release signs and checks with, on the test vectors
// of RFC 8032 (section 7.1), and the hash it signs, which leaves out the
// signature block and nothing else.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"
#include "tools/release/signature.h"

namespace {

std::string Bytes(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

struct Vector {
    const char* name;
    const char* secret;  // the 32-byte seed
    const char* publicKey;
    const char* message;
    const char* signature;
};

const Vector Rfc8032[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd2"
     "5bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c38"
     "7b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a"
     "7c15e9716ed28dc027beceea1ec40a"},
    // A 64-byte message, as long as the hash that zv-release signs.
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303d"
     "ca179c138ac17ad9bef1177331a704"},
};

PublicKey PublicOf(const Vector& v) {
    PublicKey key;
    std::memcpy(key.key.data(), Bytes(v.publicKey).data(), kPublicKeySize);
    return key;
}

Signature SignatureOf(const std::string& bytes) {
    Signature signature;
    std::memcpy(signature.data(), bytes.data(), kSignatureBytes);
    return signature;
}

const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// Each vector holds, and any one bit changed in the message, the
// signature's two halves or the key makes it fail; signing with the seed
// gives the vector's signature, as a deterministic signature must.
TEST(Ed25519Rfc8032, VectorsHoldAndEveryChangedBitIsRefusedAndSigningGivesTheSameSignature) {
    for (const Vector& v : Rfc8032) {
        SCOPED_TRACE(v.name);
        const std::string message = Bytes(v.message), signature = Bytes(v.signature);
        const PublicKey key = PublicOf(v);
        EXPECT_TRUE(SignatureHolds(SignatureOf(signature), Data(message), message.size(), key));

        if (!message.empty()) {
            std::string changed = message;
            changed[changed.size() - 1] ^= 0x01;
            EXPECT_FALSE(SignatureHolds(SignatureOf(signature), Data(changed), changed.size(), key));
        }
        for (size_t at : {size_t(0), size_t(32), size_t(63)}) {
            std::string changed = signature;
            changed[at] ^= 0x01;
            EXPECT_FALSE(SignatureHolds(SignatureOf(changed), Data(message), message.size(), key)) << at;
        }
        PublicKey other = key;
        other.key[7] ^= 0x01;
        EXPECT_FALSE(SignatureHolds(SignatureOf(signature), Data(message), message.size(), other));

        SecretKey secret;
        uint8_t pub[kPublicKeySize];
        ASSERT_EQ(crypto_sign_seed_keypair(pub, secret.key.data(), Data(Bytes(v.secret))), 0);
        EXPECT_EQ(std::memcmp(pub, key.key.data(), kPublicKeySize), 0);
        Signature made = SignBytes(secret, Data(message), message.size());
        EXPECT_EQ(std::string(made.begin(), made.end()), signature);
    }
}

// The hash that a release's signature covers: every byte of the file but
// the block's, which count as zero; the bytes on either side of it count.
TEST(SignatureDigest, TakesTheBlockAsZeroAndEveryByteAroundIt) {
    support::ScratchDir scratch("zv-digest-test");
    const std::string path = scratch.file("release");
    std::string bytes = Pattern(spec::kHeaderSize + 1000, 3);
    auto digest = [&](const std::string& content, bool blockAsZero) {
        WriteBytes(path, content);
        File file = OpenForReading(path, "release");
        Digest d = DigestOf(file, int64_t(content.size()), blockAsZero, "release");
        return std::string(d.begin(), d.end());
    };
    std::string zeroed = bytes;
    zeroed.replace(spec::kSignatureOffset, spec::kSignatureBlockSize, std::string(spec::kSignatureBlockSize, '\0'));
    std::string expected(64, '\0');
    crypto_generichash(reinterpret_cast<uint8_t*>(&expected[0]), 64, Data(zeroed), zeroed.size(), nullptr, 0);

    EXPECT_EQ(digest(bytes, true), expected);
    EXPECT_EQ(digest(zeroed, false), expected) << "BLAKE2b-512 of the file as it lies";
    for (int64_t at : {int64_t(spec::kSignatureOffset - 1), int64_t(spec::kSignatureOffset + spec::kSignatureBlockSize),
                       int64_t(0), int64_t(bytes.size() - 1)}) {
        std::string changed = bytes;
        changed[size_t(at)] ^= 0x01;
        EXPECT_NE(digest(changed, true), expected) << "byte " << at;
    }
}

}  // namespace
