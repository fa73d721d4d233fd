// Keys and their secrets: keygen's files and the names it will not write
// over, the passphrase from standard input and at a terminal, and every
// secret or public key file that pack --sign or verify --key refuses.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/release/signing_fixture.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

unsigned ModeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return unsigned(status.st_mode & 07777);
}

using KeysTest = SigningTest;

TEST_F(KeysTest, KeygenMakesAPrivateSecretKeyWhateverTheUmask) {
    RunOptions open;
    open.umask = 0;
    Outcome made = RunTool({"keygen", "--secret", Path("k.key"), "--public", Path("k.pub"), "--no-passphrase"}, open);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(ModeOf(Path("k.key")), 0600u);
    EXPECT_EQ(ModeOf(Path("k.pub")), 0666u) << "a public key is for everyone, as the umask allows";
    const std::string id = KeyIdOf(Path("k.pub"));
    EXPECT_EQ(made.output, "key " + id + ": secret key " + Path("k.key") + " (no passphrase), public key " +
                               Path("k.pub") + "\n");
    EXPECT_FALSE(Holds(made.output + made.errors, SplitLines(ReadBytes(Path("k.key"))).at(1)));
}

// Each refusal leaves the directory as it was: nothing made, nothing changed.
TEST_F(KeysTest, KeygenRefusesEveryNameThatIsTakenAndEveryMissingPassphrase) {
    const struct {
        const char* name;
        std::function<void(const std::string& root)> prepare;
        std::vector<std::string> args;  // behind "keygen"; $ the scratch directory
        std::string input, says;
    } cases[] = {
        {"the secret key exists", [](const std::string& r) { WriteBytes(r + "/k.key", "old key"); },
         {"--no-passphrase"}, "", "secret key $/k.key exists; keygen never writes over a file"},
        {"the public key exists", [](const std::string& r) { WriteBytes(r + "/k.pub", "old key"); },
         {"--no-passphrase"}, "", "public key $/k.pub exists; keygen never writes over a file"},
        {"a dangling link at the secret key's name",
         [](const std::string& r) { fs::create_symlink(r + "/elsewhere", r + "/k.key"); },
         {"--no-passphrase"}, "", "secret key $/k.key exists; keygen never writes over a file"},
        {"no passphrase on standard input", [](const std::string&) {}, {}, "",
         "no passphrase: give one at a terminal or as the first line of standard input, or "
         "--no-passphrase for a key without one"},
        {"an empty passphrase", [](const std::string&) {}, {}, "\n",
         "an empty passphrase protects nothing; give --no-passphrase for a key without one"},
        {"a passphrase too long", [](const std::string&) {}, {}, std::string(1024, 'p') + "\n",
         "the passphrase is longer than the 1023 bytes that zv-release reads"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Path("case" + std::to_string(index++));
        fs::create_directory(dir);
        c.prepare(dir);
        const std::vector<std::string> before = Entries(dir);
        std::vector<std::string> args{"keygen", "--secret", dir + "/k.key", "--public", dir + "/k.pub"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome made = Run(args, c.input);
        EXPECT_EQ(made.exitCode, 1);
        std::string says = c.says;
        for (size_t at; (at = says.find('$')) != std::string::npos;) says.replace(at, 1, dir);
        EXPECT_EQ(made.errors, "zv-release: " + says + "\n");
        EXPECT_EQ(Entries(dir), before);
        if (fs::is_regular_file(dir + "/k.key")) {
            EXPECT_EQ(ReadBytes(dir + "/k.key"), "old key");
        }
    }
    Outcome same = Run({"keygen", "--secret", Path("one"), "--public", Path("one"), "--no-passphrase"});
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_FALSE(fs::exists(Path("one")));
}

// The bytes of a key file's second line, and a key file made of bytes.
std::string Decoded(const std::string& keyFile) {
    std::string line = SplitLines(keyFile).at(1);
    std::string bytes(line.size(), '\0');
    size_t length = 0;
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size(), line.data(), line.size(),
                                nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(length);
    return bytes;
}

std::string Encoded(const std::string& comment, const std::string& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&text[0], text.size(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return comment + "\n" + text + "\n";
}

uint64_t Le64(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// Encrypted as minisign encrypts: scrypt at its limits with a salt of its
// own. A passphrase of one character encrypts too, and a line end of CR
// LF, as a file edited elsewhere ends it, is no part of it: minisign reads
// it the same way.
TEST_F(KeysTest, KeygenEncryptsWithMinisignsScryptLimitsAndTheLineWithoutItsEnd) {
    KeyPair key{Path("k.key"), Path("k.pub"), "x", ""};
    Outcome made = Run({"keygen", "--secret", key.secret, "--public", key.publicKey}, "x\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const std::string bytes = Decoded(ReadBytes(key.secret));
    ASSERT_EQ(bytes.size(), 158u);
    EXPECT_EQ(bytes.substr(0, 6), "EdScB2");
    EXPECT_NE(bytes.substr(6, 32), std::string(32, '\0')) << "a salt";
    EXPECT_EQ(Le64(bytes, 38), 33554432u) << "minisign's opslimit";
    EXPECT_EQ(Le64(bytes, 46), 1073741824u) << "minisign's memlimit";
    EXPECT_NE(bytes.substr(54, 8), Decoded(ReadBytes(key.publicKey)).substr(2, 8)) << "the id encrypted too";
    EXPECT_EQ(PackSigned(Path("R.EXE"), key).exitCode, 0);
}

// A damaged copy of a key stored without a passphrase: one byte of its
// seed changed, the base64 made again.
std::string WithSeedChanged(const std::string& keyFile) {
    std::string bytes = Decoded(keyFile);
    bytes[6 + 32 + 16 + 8 + 3] ^= 0x01;  // past algorithm, salt, limits and id
    return Encoded(SplitLines(keyFile).at(0), bytes);
}

TEST_F(KeysTest, PackRefusesEachSecretKeyItCannotUseInOneLineAndWritesNothing) {
    KeyPair plain = Keygen("plain");
    KeyPair locked = Keygen("locked", "open sesame");
    KeyPair bare = MinisignKeys("bare");
    auto damaged = [&](const KeyPair& key) {
        WriteBytes(Path("damaged"), WithSeedChanged(ReadBytes(key.secret)));
        chmod(Path("damaged").c_str(), 0600);
        return Path("damaged");
    };
    const struct {
        const char* name;
        std::function<std::string()> prepare;  // gives the key file to sign with
        std::string input, says;               // $K the key file
    } cases[] = {
        {"readable by its group",
         [&] { chmod(plain.secret.c_str(), 0640); return plain.secret; }, "",
         "secret key $K can be read by others (mode 0640); make it private with chmod 600"},
        {"readable by all",
         [&] { chmod(plain.secret.c_str(), 0605); return plain.secret; }, "",
         "secret key $K can be read by others (mode 0605); make it private with chmod 600"},
        {"asking scrypt for more memory than minisign",
         [&] {
             std::string bytes = Decoded(ReadBytes(locked.secret));
             bytes[46 + 4] = char(bytes[46 + 4] + 1);  // memlimit 2^30 + 2^32
             WriteBytes(Path("greedy"), Encoded("untrusted comment: greedy", bytes));
             chmod(Path("greedy").c_str(), 0600);
             return Path("greedy");
         },
         "open sesame\n", "secret key $K asks for more scrypt work than minisign's keys do"},
        {"a wrong passphrase", [&] { return locked.secret; }, "open sesame!\n",
         "wrong passphrase for secret key $K"},
        {"no passphrase", [&] { return locked.secret; }, "",
         "secret key $K is encrypted: give its passphrase at a terminal or as the first line of "
         "standard input"},
        {"no key file at all",
         [&] { WriteBytes(Path("text"), "hello\n"); chmod(Path("text").c_str(), 0600); return Path("text"); },
         "", "secret key $K is no minisign secret key: its first line is no \"untrusted comment:\""},
        {"the public key",
         [&] { chmod(plain.publicKey.c_str(), 0600); return plain.publicKey; }, "",
         "secret key $K is no minisign secret key: its second line is not the base64 of 158 bytes"},
        {"a seed changed", [&] { return damaged(plain); }, "",
         "secret key $K is damaged: its checksum does not hold"},
        // minisign leaves the checksum of such a key zero.
        {"a seed of minisign's changed", [&] { return damaged(bare); }, "",
         "secret key $K is damaged: its public half does not belong to its seed"},
        {"absent", [&] { return Path("absent"); }, "",
         "cannot open secret key $K: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chmod(plain.secret.c_str(), 0600);
        const std::string keyFile = c.prepare();
        Outcome packed = Run({"pack", "-o", Path("R.EXE"), "--installer", installer_, "--sign", keyFile,
                              "--minisig", members_},
                             c.input);
        EXPECT_EQ(packed.exitCode, 1);
        std::string says = c.says;
        says.replace(says.find("$K"), 2, keyFile);
        EXPECT_EQ(packed.errors, "zv-release: " + says + "\n");
        EXPECT_EQ(packed.output, "");
        EXPECT_FALSE(fs::exists(Path("R.EXE")));
        EXPECT_FALSE(fs::exists(Path("R.EXE.minisig")));
    }
}

// A public key file as an editor elsewhere may leave it: CR LF line ends,
// or no line end after the key.
TEST_F(KeysTest, VerifyTakesAPublicKeyWithCrLfOrWithoutItsLastLineEnd) {
    KeyPair key = Keygen("k");
    ASSERT_EQ(PackSigned(Path("R.EXE"), key).exitCode, 0);
    std::vector<std::string> lines = SplitLines(ReadBytes(key.publicKey));
    for (const std::string& text : {lines[0] + "\r\n" + lines[1] + "\r\n", lines[0] + "\n" + lines[1]}) {
        WriteBytes(Path("edited.pub"), text);
        Outcome verified = Run({"verify", "--key", Path("edited.pub"), Path("R.EXE")});
        EXPECT_EQ(verified.exitCode, 0) << verified.errors;
    }
}

TEST_F(KeysTest, VerifyRefusesAFileThatIsNoPublicKey) {
    KeyPair key = Keygen("k");
    ASSERT_EQ(PackSigned(Path("R.EXE"), key).exitCode, 0);
    std::string other = Decoded(ReadBytes(key.publicKey));
    other[1] = 'D';
    WriteBytes(Path("ED.pub"), Encoded("untrusted comment: hashed?", other));
    const struct {
        std::string file, says;
    } cases[] = {
        {key.secret, "public key $K is no minisign public key: its second line is not the base64 of 42 bytes"},
        {Path("ED.pub"), "public key $K is no minisign public key: it is for another algorithm than Ed25519"},
        {installer_, "public key $K is no minisign public key: its first line is no \"untrusted comment:\""},
        {Path("absent"), "cannot open public key $K: No such file or directory"},
    };
    for (const auto& c : cases) {
        Outcome verified = Run({"verify", "--key", c.file, Path("R.EXE")});
        EXPECT_EQ(verified.exitCode, 1);
        std::string says = c.says;
        says.replace(says.find("$K"), 2, c.file);
        EXPECT_EQ(verified.errors, "zv-release: " + says + "\n");
    }
}

// zv-release on a pseudo-terminal that is its standard input, output and
// error and its controlling terminal, as a user at a terminal runs it;
// within a deadline, keeping at most kOutputKept bytes of what it shows.
class AtTerminal {
public:
    // With `stdoutPath`, standard output goes into that file instead.
    explicit AtTerminal(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
            if (!stdoutPath.empty()) dup2(open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            std::vector<std::string> argv{ZV_RELEASE_TOOL};
            argv.insert(argv.end(), args.begin(), args.end());
            support::ExecIn(".", argv, {});
        }
        slave_ = slave;  // kept open, to read the terminal's modes afterwards
    }
    ~AtTerminal() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    // Reads what the terminal shows until it holds `text`, for 60 s at most.
    bool WaitFor(const std::string& text) {
        for (long deadline = support::NowMs() + 60000; !Holds(shown, text); ReadSome())
            if (support::NowMs() > deadline) return false;
        return true;
    }
    void Type(const std::string& keys) { EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    int Wait() {
        int status = 0;
        for (long deadline = support::NowMs() + 60000; waitpid(pid_, &status, WNOHANG) != pid_;) {
            ReadSome();
            if (support::NowMs() > deadline) {
                ADD_FAILURE() << "the run outlasted its deadline";
                return -1;
            }
        }
        ended_ = true;
        // What it wrote just before it ended may still wait in the terminal.
        while (ReadSome()) {
        }
        return support::ExitCodeOf(status);
    }
    bool Echoes() const {
        termios modes;
        return tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO);
    }
    std::string shown;

private:
    // Whether anything came within 50 ms.
    bool ReadSome() {
        pollfd ready = {master_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) return false;
        char buffer[256];
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0 && shown.size() < kOutputKept) shown.append(buffer, size_t(got));
        return got > 0;
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
};

const char Prompt[] = "Passphrase of the new secret key: ";
const char Again[] = "The same passphrase again: ";

// Asked twice, never shown, the echo back on afterwards; two answers that
// differ make no key. Standard output goes to a file, as in a script that
// keeps keygen's line: the terminal is standard input's.
TEST_F(KeysTest, KeygenAtATerminalAsksTwiceWithoutEchoAndRestoresTheTerminal) {
    const struct {
        const char* name;
        std::string second;
        int exitCode;
    } cases[] = {{"the same twice", "typed secret", 0}, {"two that differ", "typed secreT", 1}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string secret = Path("t" + std::to_string(index) + ".key");
        const std::string pub = Path("t" + std::to_string(index++) + ".pub");
        const std::string out = Path("keygen.out");
        AtTerminal run({"keygen", "--secret", secret, "--public", pub}, out);
        ASSERT_TRUE(run.WaitFor(Prompt)) << run.shown;
        run.Type("typed secret\n");
        ASSERT_TRUE(run.WaitFor(Again)) << run.shown;
        run.Type(c.second + "\n");
        EXPECT_EQ(run.Wait(), c.exitCode) << run.shown;
        EXPECT_FALSE(Holds(run.shown, "typed secre")) << run.shown;
        EXPECT_TRUE(run.Echoes());
        EXPECT_EQ(fs::exists(secret), c.exitCode == 0);
        EXPECT_EQ(Holds(ReadBytes(out), " (with a passphrase), public key "), c.exitCode == 0);
        if (c.exitCode != 0) {
            EXPECT_TRUE(Holds(run.shown, "zv-release: the two passphrases differ; nothing was written"));
        }
    }
}

// Ctrl-C at the prompt ends the program as Ctrl-C does, with the echo on
// again rather than left off for the shell.
TEST_F(KeysTest, CtrlCAtThePassphrasePromptRestoresTheEcho) {
    AtTerminal run({"keygen", "--secret", Path("k.key"), "--public", Path("k.pub")});
    ASSERT_TRUE(run.WaitFor(Prompt)) << run.shown;
    run.Type("half");
    run.Type("\x03");
    EXPECT_EQ(run.Wait(), 128 + SIGINT);
    EXPECT_TRUE(run.Echoes());
    EXPECT_FALSE(fs::exists(Path("k.key")));
}

}  // namespace
