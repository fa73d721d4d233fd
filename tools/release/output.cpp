#include "tools/release/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/release/progress.h"

namespace {

// The one temporary file that exists at a time, for the signal handler,
// which may use nothing but this buffer and async-signal-safe calls.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t haveTemporary = 0;

extern "C" void OnSignal(int signal) {
    if (haveTemporary) ::unlink(temporaryPath);
    ClearProgressOnSignal();
    ::_exit(128 + signal);
}

// A mapped file that was cut short under the reader: a failure like any
// other, one line and exit code 1, with the temporary file removed.
extern "C" void OnBusError(int) {
    if (haveTemporary) ::unlink(temporaryPath);
    ClearProgressOnSignal();
    static const char CutShortLine[] = "zv-release: an input was cut short while being read\n";
    ssize_t ignored = ::write(2, CutShortLine, sizeof CutShortLine - 1);
    (void)ignored;
    ::_exit(1);
}

// While a temporary file is being created or renamed, a signal waits, so
// that the handler never misses a file that exists or removes a finished one.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

std::string RandomSuffix() {
    static const char NameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        static unsigned counter = 0;
        unsigned seed = unsigned(::getpid()) * 2654435761u + ++counter;
        for (unsigned char& byte : bytes) byte = (unsigned char)(seed >>= 5);
    }
    std::string suffix;
    for (unsigned char byte : bytes) suffix += NameLetters[byte % (sizeof NameLetters - 1)];
    return suffix;
}

}  // namespace

void RemoveTemporaryOnSignals() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    action.sa_handler = OnBusError;
    ::sigaction(SIGBUS, &action, nullptr);
}

std::string CheckOutput(const std::string& path, const std::string& what,
                        const std::vector<FileId>& inputs) {
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) throw Failure("cannot write " + what + ": " + SystemError());
            struct stat dir;
            std::string parent = DirectoryOf(target);
            if (::stat(parent.c_str(), &dir) != 0)
                throw Failure("cannot create " + what + ": " + parent + ": " + SystemError());
            if (!S_ISDIR(dir.st_mode))
                throw Failure("cannot create " + what + ": " + parent + " is not a directory");
            return target;
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == 40) throw Failure("cannot write " + what + ": too many symbolic links");
            char link[PATH_MAX];
            ssize_t length = ::readlink(target.c_str(), link, sizeof link - 1);
            if (length < 0) throw Failure("cannot write " + what + ": " + SystemError());
            std::string next(link, size_t(length));
            target = next[0] == '/' ? next : DirectoryOf(target) + "/" + next;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            throw Failure(what + " is " + KindOf(st.st_mode) +
                          ", not a regular file; it is left as it is");
        for (const FileId& input : inputs)
            if (input.device == uint64_t(st.st_dev) && input.inode == uint64_t(st.st_ino))
                throw Failure(what + " is the same file as " + input.what +
                              "; it would be overwritten while being read");
        return target;
    }
}

TemporaryOutput::TemporaryOutput(const std::string& target, const std::string& what,
                                 unsigned mode)
    : target_(target), what_(what) {
    std::string base = target.substr(target.rfind('/') + 1);
    std::string stem = DirectoryOf(target) + "/." + base + ".";
    if (stem.size() + 7 > sizeof temporaryPath)
        throw Failure("cannot create a file beside " + what + ": the path is too long");
    for (int attempt = 0;; ++attempt) {
        SignalsHeld held;
        path_ = stem + RandomSuffix();
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            file_ = File(fd);
            std::memcpy(temporaryPath, path_.c_str(), path_.size() + 1);
            haveTemporary = 1;
            return;
        }
        if (errno != EEXIST || attempt == 100)
            throw Failure("cannot create a file beside " + what + ": " + SystemError());
    }
}

TemporaryOutput::~TemporaryOutput() {
    if (committed_) return;
    SignalsHeld held;
    ::unlink(path_.c_str());
    haveTemporary = 0;
}

void TemporaryOutput::Commit() {
    file_.Close(what_);
    SignalsHeld held;
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        throw Failure("cannot rename the new file to " + what_ + ": " + SystemError());
    haveTemporary = 0;
    committed_ = true;
}
