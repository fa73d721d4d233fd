// Signed releases: keys from keygen and from minisign sign releases that
// verify --key and minisign -V accept, the same inputs and key give the
// same bytes, and every change to a signed release is refused for what it
// is.
#include <algorithm>
#include <filesystem>
#include <functional>

#include <sodium.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/release/signing_fixture.h"

namespace {

// Runs the release tool and minisign on files in the test's directory and judges them by exit
// code, by what they print and by the bytes they leave. A signing test first makes a key pair, as
// pack --sign reads the secret file and verify --key the public one. The round trip runs once for
// each key source in the table, while the other signing tests use keygen's keys without a
// passphrase. The tamper test spoils copies of one signed release in memory, through a table of
// functions, and writes each out to be verified. Exit code 1 stands for a refused or failed run, 2
// for wrong usage.
struct KeySource {
    const char* name;
    bool minisign;           // made by minisign -G, else by zv-release keygen
    const char* passphrase;  // empty: none
};

// Both tools, each with and without a passphrase, so that pack reads a plain and an encrypted
// secret key of either origin. The names become part of the tests' names, where gtest takes only
// letters, digits and underscores.
const KeySource Sources[] = {
    {"Keygen", false, ""},
    {"KeygenWithPassphrase", false, "correct horse"},
    {"Minisign", true, ""},
    {"MinisignWithPassphrase", true, "battery staple"},
};

class SigningRoundTrip : public SigningTest, public ::testing::WithParamInterface<KeySource> {};

// An empty `part` is found in every text, so a caller that expects false must not pass one.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_P(SigningRoundTrip, SignsWhatVerifyAndMinisignAcceptAndMinisignSignsWithTheKey) {
    const KeySource& source = GetParam();
    KeyPair key = source.minisign ? MinisignKeys("k", source.passphrase) : Keygen("k", source.passphrase);
    // The messages expected below are built from the id, and KeyIdOf gives an empty one for an
    // empty file, so the test stops here rather than compare with half a message.
    ASSERT_FALSE(key.id.empty());
    const std::string release = Path("ZV-1057B.EXE");
    Outcome packed = PackSigned(release, key, {"--minisig"});
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    // The part runs from the comma to the line's end, so nothing may follow the .minisig's path on
    // that line.
    EXPECT_TRUE(Holds(packed.output, ", signed by key " + key.id + ", signature also in " + release +
                                         ".minisig\n"))
        << packed.output;
    EXPECT_EQ(packed.errors, "");

    Outcome verified = Run({"verify", "--key", key.publicKey, release});
    EXPECT_EQ(verified.exitCode, 0) << verified.errors;
    EXPECT_EQ(verified.output, release + ": valid release, 12 members match their CRC-32; signed by key " +
                                   key.id + " of " + key.publicKey + ", signature verified\n");

    // Without -x, minisign -V looks for the signature in the file's name plus .minisig, which is
    // why the release was packed with --minisig.
    Outcome checked = Minisign(root_, {"-V", "-p", key.publicKey, "-m", release});
    EXPECT_EQ(checked.exitCode, 0) << checked.output << checked.errors;
    // The trusted comment holds the release's bare name, without the directory that pack was
    // given, then a tab and the word that marks a prehashed signature.
    EXPECT_TRUE(Holds(checked.output, "Trusted comment: file:ZV-1057B.EXE\thashed\n")) << checked.output;

    if (!source.minisign) {
        // The other way round: minisign signs with a key that keygen made.
        WriteBytes(Path("note.txt"), "a note\n");
        std::vector<std::string> sign{"-S", "-s", key.secret, "-m", Path("note.txt")};
        if (key.passphrase.empty()) sign.push_back("-W");
        Outcome signedNote = Minisign(root_, sign, key.passphrase + "\n");
        EXPECT_EQ(signedNote.exitCode, 0) << signedNote.errors;
        // -S left its signature in note.txt.minisig, where -V finds it without being told.
        EXPECT_EQ(Minisign(root_, {"-V", "-p", key.publicKey, "-m", Path("note.txt")}).exitCode, 0);
    }

    // Nothing of the secret is ever shown.
    const std::string secretLine = SplitLines(ReadBytes(key.secret)).at(1);
    for (const Outcome* outcome : {&packed, &verified})
        for (const std::string* text : {&outcome->output, &outcome->errors}) {
            // The secret file's second line is the key itself in base64; the first is only a
            // comment.
            EXPECT_FALSE(Holds(*text, secretLine));
            // Holds is true for an empty part, so a key without a passphrase would fail the check
            // below.
            if (!key.passphrase.empty()) {
                EXPECT_FALSE(Holds(*text, key.passphrase));
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Keys, SigningRoundTrip, ::testing::ValuesIn(Sources),
                         [](const ::testing::TestParamInfo<KeySource>& info) {
                             return std::string(info.param.name);
                         });

using SigningTestGroup = SigningTest;

// The id's 8 bytes as the public key file holds them.
std::string ReadBytesOfKeyId(const std::string& publicKey) {
    std::string line = SplitLines(ReadBytes(publicKey)).at(1);
    uint8_t bytes[42];
    size_t length = 0;
    sodium_base642bin(bytes, sizeof bytes, line.data(), line.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    // Starts behind the two algorithm bytes and gives the length, as an id may hold zero bytes
    // that would end a C string.
    return std::string(reinterpret_cast<const char*>(bytes) + 2, 8);
}

// minisign's file is four lines whatever the release's name holds, and
// made readable for all that the umask allows, like the release.
TEST_F(SigningTestGroup, MinisigStaysFourLinesForANameWithControlCharactersAndIsReadable) {
    KeyPair key = Keygen("k");
    // The newline would split the trusted comment into two lines if it were copied as it is. The
    // name has four control characters: the newline, then 0x7F, the tab and 0x1F in a row.
    const std::string name = "new\nrelease 1\x7F\t\x1F.exe";
    ASSERT_EQ(PackSigned(Path(name), key, {"--minisig"}).exitCode, 0);
    const std::string minisig = ReadBytes(Path(name + ".minisig"));
    ASSERT_EQ(SplitLines(minisig).size(), 4u) << minisig;
    // Each control character becomes one question mark, so the three in a row give three, while
    // the plain space stays. The tab before the last word is the comment's own separator.
    EXPECT_EQ(SplitLines(minisig)[2], "trusted comment: file:new?release 1???.exe\thashed");
    EXPECT_EQ(Minisign(root_, {"-V", "-p", key.publicKey, "-m", Path(name)}).exitCode, 0);
    struct stat status;
    ASSERT_EQ(stat(Path(name + ".minisig").c_str(), &status), 0);
    // 0644 is what a umask of 022 leaves of 0666; a temporary file's usual 0600 would fail here.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// Ed25519 is deterministic and the .minisig has no time stamp, so a
// release can be made again and compared byte for byte; the block is the
// only difference from the unsigned release of the same seed.
TEST_F(SigningTestGroup, SignedTwiceTheSameBytesAndOnlyTheBlockDiffersFromUnsigned) {
    KeyPair key = Keygen("k");
    // All three releases take the same seed, so that a difference between them can only come from
    // the signing.
    ASSERT_EQ(PackSigned(Path("one.exe"), key, {"--minisig", "--seed", "7"}).exitCode, 0);
    ASSERT_EQ(PackSigned(Path("two.exe"), key, {"--minisig", "--seed", "7"}).exitCode, 0);
    ASSERT_EQ(Pack(Path("plain.exe"), {"--seed", "7"}).exitCode, 0);
    const std::string one = ReadBytes(Path("one.exe")), plain = ReadBytes(Path("plain.exe"));
    EXPECT_EQ(one, ReadBytes(Path("two.exe")));
    // Only the name in the trusted comment tells the two .minisig files apart.
    std::string sigOne = ReadBytes(Path("one.exe.minisig")), sigTwo = ReadBytes(Path("two.exe.minisig"));
    EXPECT_EQ(SplitLines(sigOne).at(1), SplitLines(sigTwo).at(1));
    // The loop below indexes both strings by the length of the first, so unequal lengths must stop
    // the test here.
    ASSERT_EQ(one.size(), plain.size());
    for (size_t i = 0; i < one.size(); ++i)
        if (one[i] != plain[i]) {
            // ASSERT ends the test at the first stray byte, where EXPECT could report thousands of
            // them.
            ASSERT_TRUE(i >= size_t(spec::kSignatureOffset) && i < size_t(spec::kSignatureOffset + spec::kSignatureBlockSize))
                << "byte " << i << " differs outside the signature block";
        }
    // The length 8 is given because the text holds two zero bytes; without it the string would end
    // after six characters.
    EXPECT_EQ(one.substr(size_t(spec::kSignatureOffset), 8), std::string("ZVSGED\0\0", 8)) << "magic and kind";
    // The id follows the magic and kind directly. It is compared as raw bytes with those of the
    // key file, since key.id is its printed form.
    EXPECT_EQ(one.substr(size_t(spec::kSignatureOffset) + 8, 8), ReadBytesOfKeyId(key.publicKey));
    // The block lies in room that the installer's reading of the release must not mind.
    EXPECT_TRUE(ReadAsInstaller(one).valid);
}

// A signature that was not checked is no failure: verify exits with 0 but has to say so, and for
// an unsigned release it says nothing about signing at all.
TEST_F(SigningTestGroup, ListShowsTheKeyIdAndVerifyWithoutAKeyLeavesTheSignatureUnchecked) {
    KeyPair key = Keygen("k");
    const std::string signedRelease = Path("signed.exe"), plain = Path("plain.exe");
    ASSERT_EQ(PackSigned(signedRelease, key).exitCode, 0);
    ASSERT_EQ(Pack(plain).exitCode, 0);

    const struct {
        std::string release, heading, verifyTail;
        bool isSigned;
    } cases[] = {
        {signedRelease, ", integrity record present, signed by key " + key.id,
         "; signed by key " + key.id + ", signature present but unchecked (give --key)", true},
        {plain, ", integrity record present, not signed", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        Outcome listed = Run({"list", c.release});
        EXPECT_EQ(listed.exitCode, 0);
        // The size is taken from the file on disk, so the heading must give the whole release's
        // length, while the 1000 bytes are the installer's alone.
        EXPECT_EQ(SplitLines(listed.output).at(0),
                  "release " + c.release + ": " + std::to_string(std::filesystem::file_size(c.release)) +
                      " bytes, program 1000 bytes" + c.heading);
        Outcome json = Run({"list", "--json", c.release});
        ASSERT_EQ(json.exitCode, 0);
        nlohmann::json parsed = nlohmann::json::parse(json.output);
        EXPECT_EQ(parsed["signed"], c.isSigned);
        if (c.isSigned)
            EXPECT_EQ(parsed["key_id"], key.id);
        else
            EXPECT_TRUE(parsed["key_id"].is_null());
        Outcome verified = Run({"verify", c.release});
        EXPECT_EQ(verified.exitCode, 0);
        // Compared whole, so for the plain release the empty tail proves that no word about a
        // signature is added.
        EXPECT_EQ(verified.output, c.release + ": valid release, 12 members match their CRC-32" + c.verifyTail + "\n");
    }
}

// Every change to a signed release, and a release that the key did not
// sign, fails verify --key with one line that names the reason.
struct Tampered {
    std::string bytes;  // the signed release, to spoil
    std::string other;  // another release signed by the same key
    InstallerView view;
};

// One way to spoil a release and the refusal it must bring. The reason is compared only as the
// start of the message, so it may stop where the rest can't be told beforehand, as with a changed
// key id.
struct TamperCase {
    std::string name;
    std::function<void(Tampered&)> spoil;
    std::string reason;  // $A the signing key's id
};

// XOR with a value other than zero always gives a different byte, so a flip can't leave the
// release as it was, whatever stood there.
void Flip(std::string& bytes, size_t at) { bytes[at] = char(bytes[at] ^ 0x10); }

const char DoesNotHold[] = "the signature of key $A does not hold: the release was changed after it was signed";
const char NoBlock[] = "not signed: it holds no signature block";

// Builds the cases for one release. Fixed places come from the layout's constants, those of the
// members from `view`, which must therefore be read from the same bytes that the cases will spoil.
std::vector<TamperCase> Tamperings(const InstallerView& view) {
    // The inner lambda holds `at` by value, since it runs long after this call has returned.
    auto flip = [](size_t at) { return [at](Tampered& t) { Flip(t.bytes, at); }; };
    std::vector<TamperCase> cases = {
        {"a byte of the program", flip(100), DoesNotHold},
        {"the fill just before the block", flip(spec::kSignatureOffset - 1), DoesNotHold},
        {"the fill just behind the block", flip(spec::kSignatureOffset + spec::kSignatureBlockSize), DoesNotHold},
        {"a member key", flip(spec::kMemberKeyBase + 5), DoesNotHold},
        {"a byte of the table", flip(spec::kTableOffset + 100), DoesNotHold},
        {"a byte appended", [](Tampered& t) { t.bytes += 'x'; }, DoesNotHold},
        {"the last byte cut", [](Tampered& t) { t.bytes.pop_back(); }, DoesNotHold},
        {"a byte of the block's signature", flip(spec::kSignatureOffset + spec::kSignatureField + 63), DoesNotHold},
        {"the block of another release signed by the key",
         [](Tampered& t) {
             // Puts the first release's block into the second, then takes the second as the one to
             // verify. Block and key id are genuine, but the signature was made over other bytes.
             t.other.replace(spec::kSignatureOffset, spec::kSignatureBlockSize, t.bytes, spec::kSignatureOffset,
                             spec::kSignatureBlockSize);
             t.bytes = t.other;
         },
         DoesNotHold},
        {"the block's key id", flip(spec::kSignatureOffset + spec::kSignatureKeyIdField), "signed by key "},
        {"the block's kind", flip(spec::kSignatureOffset + spec::kSignatureKindField + 1),
         "its signature block is of a kind that zv-release does not know"},
        {"the block's magic", flip(spec::kSignatureOffset), NoBlock},
        {"the block moved 16 bytes towards the program",
         [](Tampered& t) {
             // The block is copied out first, as the next line clears its place.
             std::string block = t.bytes.substr(spec::kSignatureOffset, spec::kSignatureBlockSize);
             t.bytes.replace(spec::kSignatureOffset, spec::kSignatureBlockSize, std::string(spec::kSignatureBlockSize, '\0'));
             // Must come after the clearing: the block is longer than 16 bytes, so its new place,
             // from 27584 on, overlaps the old one from 27600, and clearing later would wipe its
             // tail. At the old offset there is then no magic, hence the refusal as unsigned.
             t.bytes.replace(spec::kSignatureOffset - 16, spec::kSignatureBlockSize, block);
         },
         NoBlock},
    };
    // Members count from 1, the view's arrays from 0. An empty member has no byte to flip and is
    // left out. The byte is the middle one: a length of 9 gives offset + 4, a length of 1 the
    // offset itself.
    for (int n = 1; n <= kMembers; ++n)
        if (view.length[n - 1] > 0)
            cases.push_back({"a byte of member " + std::to_string(n),
                             flip(size_t(view.offset[n - 1] + view.length[n - 1] / 2)), DoesNotHold});
    return cases;
}

TEST_F(SigningTestGroup, RefusesEachTamperingForItsOwnReason) {
    KeyPair key = Keygen("a");
    ASSERT_EQ(PackSigned(Path("signed.exe"), key).exitCode, 0);
    // Changed only after the first pack, so that the two releases differ in content though the
    // same key signs both.
    WriteBytes(members_ + "/ZVHELP.TXT", "another help text");
    ASSERT_EQ(PackSigned(Path("other.exe"), key).exitCode, 0);
    const std::string original = ReadBytes(Path("signed.exe")), other = ReadBytes(Path("other.exe"));
    InstallerView view = ReadAsInstaller(original);
    // The cases take the members' offsets from the view, which mean something only if the release
    // was read as valid.
    ASSERT_TRUE(view.valid);

    for (const TamperCase& c : Tamperings(view)) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh copies, so no change carries over into the next.
        Tampered t{original, other, view};
        c.spoil(t);
        // Guards the table itself: a case that changed nothing would be verified as the good
        // release.
        ASSERT_NE(t.bytes, original);
        const std::string path = Path("tampered.exe");
        WriteBytes(path, t.bytes);
        Outcome verified = Run({"verify", "--key", key.publicKey, path});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_EQ(verified.output, "");
        std::string reason = c.reason;
        // The constants can't know the id of a key made at run time, so $A gives way to it here; a
        // reason without $A is used as it stands.
        if (reason.find("$A") != std::string::npos) reason.replace(reason.find("$A"), 2, key.id);
        EXPECT_EQ(SplitLines(verified.errors).size(), 1u) << verified.errors;
        // rfind with position 0 matches only at the start, so the message must begin with the path
        // and the reason, and what follows is left open.
        EXPECT_EQ(verified.errors.rfind("zv-release: " + path + ": " + reason, 0), 0u) << verified.errors;
    }
}

TEST_F(SigningTestGroup, RefusesAnUnsignedReleaseAndOneSignedByAnotherKey) {
    // Both releases are verified with b, so the signed one carries a good signature by a key that
    // wasn't asked for. The refusal has to name both ids, not call the release changed.
    KeyPair a = Keygen("a"), b = Keygen("b");
    ASSERT_EQ(PackSigned(Path("signed.exe"), a).exitCode, 0);
    ASSERT_EQ(Pack(Path("plain.exe")).exitCode, 0);
    const struct {
        std::string release, reason;
    } cases[] = {
        {Path("plain.exe"), "not signed: it holds no signature block"},
        {Path("signed.exe"), "signed by key " + a.id + ", not by key " + b.id + " of " + b.publicKey},
    };
    for (const auto& c : cases) {
        Outcome verified = Run({"verify", "--key", b.publicKey, c.release});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_EQ(verified.output, "");
        EXPECT_EQ(verified.errors, "zv-release: " + c.release + ": " + c.reason + "\n");
    }
}

// The block needs the room behind the program: an installer that reaches
// into it cannot be signed, one that ends where it starts can.
TEST_F(SigningTestGroup, SignsAnInstallerUpToTheBlockAndRefusesALongerOne) {
    KeyPair key = Keygen("k");
    // The program fills the bytes 0 to 27599 and the block starts at 27600, so they touch without
    // overlapping.
    WriteBytes(installer_, StandInProgram(size_t(spec::kSignatureOffset), 5));
    ASSERT_EQ(PackSigned(Path("fits.exe"), key).exitCode, 0);
    EXPECT_EQ(Run({"verify", "--key", key.publicKey, Path("fits.exe")}).exitCode, 0);

    // One byte more would lie under the block's first byte.
    WriteBytes(installer_, StandInProgram(size_t(spec::kSignatureOffset) + 1, 5));
    Outcome packed = PackSigned(Path("long.exe"), key);
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.errors, "zv-release: installer " + installer_ + " is 27601 bytes, more than the 27600 "
                             "that fit in front of the signature block\n");
    EXPECT_FALSE(std::filesystem::exists(Path("long.exe")));
    // The installer is still the one of 27601 bytes, so it is the signing that sets the lower
    // limit.
    EXPECT_EQ(Pack(Path("unsigned.exe")).exitCode, 0) << "unsigned, it still fits in front of the keys";
}

// The secret key is an input like the members: no output may replace it;
// nor may the .minisig replace the release it signs.
TEST_F(SigningTestGroup, NeverWritesOverTheSecretKeyNorTheMinisigOverTheRelease) {
    KeyPair key = Keygen("k");
    // Kept from before the first case, as each case must leave the key's file byte for byte the
    // same.
    const std::string secret = ReadBytes(key.secret);
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> extra;
        std::string out, says;
    } cases[] = {
        {"the release onto the key", [] {}, {}, key.secret, "is the same file as the secret key"},
        {"the .minisig onto the key", [&] { std::filesystem::create_symlink(key.secret, Path("R.EXE.minisig")); },
         {"--minisig"}, Path("R.EXE"), "is the same file as the secret key"},
        {"the .minisig onto a release not yet there",
         [&] { std::filesystem::create_symlink("R.EXE", Path("R.EXE.minisig")); }, {"--minisig"}, Path("R.EXE"),
         "R.EXE.minisig leads to the release itself; it would replace it"},
        {"the .minisig onto the release there",
         [&] {
             // This link leads to a release that exists, unlike the case before, whose link
             // dangles until the release is written; the two are refused in different words.
             WriteBytes(Path("R.EXE"), "old release");
             std::filesystem::create_symlink(Path("R.EXE"), Path("R.EXE.minisig"));
         },
         {"--minisig"}, Path("R.EXE"), "is the same file as the release"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case left. remove takes away a link itself and not what it leads
        // to, so the secret key outlives the cases that link to it.
        std::filesystem::remove(Path("R.EXE"));
        std::filesystem::remove(Path("R.EXE.minisig"));
        c.prepare();
        // Read after prepare, which in the last case writes the old release that must survive.
        const std::string before = ReadBytes(Path("R.EXE"));
        Outcome packed = PackSigned(c.out, key, c.extra);
        EXPECT_EQ(packed.exitCode, 1);
        EXPECT_TRUE(Holds(packed.errors, c.says)) << packed.errors;
        EXPECT_EQ(SplitLines(packed.errors).size(), 1u);
        EXPECT_EQ(ReadBytes(key.secret), secret);
        EXPECT_EQ(ReadBytes(Path("R.EXE")), before);
    }
}

// Both outputs refused: the release's refusal is the one said, and
// nothing is written.
TEST_F(SigningTestGroup, WhenBothOutputsAreRefusedTheReleasesRefusalIsSaid) {
    KeyPair key = Keygen("k");
    const std::string secret = ReadBytes(key.secret), member = ReadBytes(members_ + "/ZV.EXE");
    // The release's path leads to a member and the .minisig's to the secret key, so each output
    // alone would be reason enough to refuse.
    std::filesystem::create_symlink(members_ + "/ZV.EXE", Path("R.EXE"));
    std::filesystem::create_symlink(key.secret, Path("R.EXE.minisig"));
    // Taken once both links are in place, so that they count as there before and only what pack
    // adds would show.
    const auto before = Entries();
    Outcome packed = PackSigned(Path("R.EXE"), key, {"--minisig"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.output, "");
    EXPECT_EQ(packed.errors, "zv-release: " + Path("R.EXE") + " is the same file as member 1 " + members_ +
                                 "/ZV.EXE; it would be overwritten while being read\n");
    EXPECT_EQ(ReadBytes(key.secret), secret);
    EXPECT_EQ(ReadBytes(members_ + "/ZV.EXE"), member);
    EXPECT_EQ(Entries(), before);
}

// The release is signed within and in place when its .minisig cannot be
// written: the run fails with that one line, says no success, and leaves
// no .minisig and no temporary file.
TEST_F(SigningTestGroup, AMinisigThatCannotBeWrittenFailsTheRunAfterTheRelease) {
    KeyPair key = Keygen("k");
    // The command line is spelled out because PackSigned has no way to pass an environment.
    std::vector<std::string> args{"pack", "-o", Path("R.EXE"), "--installer", installer_, "--sign",
                                  key.secret, "--minisig", members_};
    RunOptions options;
    // The failure is aimed at names that begin with .R.EXE.minisig, so the release itself is still
    // written and put in place.
    options.environment = FailingInput("write-error", ".R.EXE.minisig.*");
    const auto before = Entries();
    Outcome packed = RunTool(args, options);
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.output, "");
    EXPECT_EQ(packed.errors, "zv-release: cannot write " + Path("R.EXE.minisig") + ": No space left on device\n");
    // Exactly one new entry is expected, the release; a .minisig or a leftover temporary file
    // would make the lists differ. The name is added at the end, so the list is sorted again
    // before it is compared.
    std::vector<std::string> after = before;
    after.push_back("R.EXE");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Entries(), after);
    // The failed run has left a whole release, whose signature block holds without the .minisig.
    Outcome verified = RunTool({"verify", "--key", key.publicKey, Path("R.EXE")});
    EXPECT_EQ(verified.exitCode, 0) << verified.errors;
}

// The command line alone is wrong, so the exit code is 2 and not 1, and no key is needed. The one
// line of error has to name the option that is lacking.
TEST_F(SigningTestGroup, MinisigWithoutSignIsWrongUsage) {
    Outcome packed = Run({"pack", "-o", Path("R.EXE"), "--installer", installer_, "--minisig", members_});
    EXPECT_EQ(packed.exitCode, 2);
    EXPECT_TRUE(Holds(packed.errors, "--sign")) << packed.errors;
    EXPECT_EQ(SplitLines(packed.errors).size(), 1u);
}

}  // namespace
