// keygen: a new Ed25519 key pair for signing releases, in minisign's file
// formats. Neither file is ever written over: an existing name, a link
// included, is refused, and the secret key is created private (mode 0600).
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/release/commands.h"
#include "tools/release/keys.h"
#include "tools/release/passphrase.h"
#include "tools/release/quote.h"
#include "tools/release/streams.h"

namespace {

void RefuseExisting(const std::string& path, const std::string& what) {
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0)
        throw Failure(what + " " + ShowPath(path) + " exists; keygen never writes over a file");
}

// Creates `path` exclusively, writes `size` bytes and flushes them to the
// disk, since a key lost after it signed a release cannot be made again.
void WriteNew(const std::string& path, const uint8_t* bytes, size_t size, unsigned mode,
              const std::string& what) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) throw SystemFailure("cannot create " + what, errno);
    File file(fd);
    try {
        WriteAll(file, bytes, size, what);
        if (::fsync(fd) != 0) throw SystemFailure("cannot write " + what, errno);
        file.Close(what);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

}  // namespace

int Keygen(const KeygenOptions& options) {
    const std::string secretWhat = "secret key " + ShowPath(options.secret);
    const std::string publicWhat = "public key " + ShowPath(options.publicKey);
    if (options.secret == options.publicKey)
        throw Failure("the secret and the public key want two files, not both " +
                      ShowPath(options.secret));
    RefuseExisting(options.secret, "secret key");
    RefuseExisting(options.publicKey, "public key");

    StartSodium();
    Secret passphrase =
        options.noPassphrase
            ? Secret(0)
            : ReadPassphrase("Passphrase of the new secret key: ", true,
                             "no passphrase: give one at a terminal or as the first line of "
                             "standard input, or --no-passphrase for a key without one");
    if (!options.noPassphrase && passphrase.used == 0)
        throw Failure("an empty passphrase protects nothing; give --no-passphrase for a key "
                      "without one");
    SecretKey key = MakeSecretKey();
    Secret secretText = SecretKeyText(key, options.noPassphrase ? nullptr : &passphrase);
    std::string publicText = PublicKeyText(key.Public());

    WriteNew(options.secret, secretText.data(), secretText.used, 0600, secretWhat);
    try {
        WriteNew(options.publicKey, reinterpret_cast<const uint8_t*>(publicText.data()),
                 publicText.size(), 0666, publicWhat);
    } catch (...) {
        ::unlink(options.secret.c_str());  // made just now, and useless alone
        throw;
    }
    Say("key " + KeyIdText(key.id) + ": " + secretWhat +
        (options.noPassphrase ? " (no passphrase)" : " (with a passphrase)") + ", " + publicWhat +
        "\n");
    return 0;
}
