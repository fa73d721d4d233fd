// Writing a new file safely: the checked path, the temporary file beside it
// and the rename that replaces what was there.
#include "tools/release/output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "tools/release/quote.h"
#include "tools/release/signals.h"

namespace {

std::string RandomSuffix() {
    static const char NameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // The lowest bits first: they are the ones that change from one
        // draw to the next, so that a retry never draws the same name.
        static unsigned counter = 0;
        unsigned seed = unsigned(::getpid()) * 2654435761u + ++counter;
        // Each byte takes eight bits and moves on by five, so the six together cover all 32: the
        // last one holds bits 25 to 31.
        for (unsigned char& byte : bytes) {
            byte = (unsigned char)seed;
            seed >>= 5;
        }
    }
    std::string suffix;
    for (unsigned char byte : bytes) suffix += NameLetters[byte % (sizeof NameLetters - 1)];
    return suffix;
}

}  // namespace

std::string (*TemporarySuffix)() = RandomSuffix;

std::string TemporaryName(const std::string& name, const std::string& suffix) {
    // The 2 is for the dots. With a NAME_MAX of 255 and a suffix of six, 247 bytes of the name
    // remain: 1 + 247 + 1 + 6 = 255, which also fits temporaryName with its terminator.
    size_t room = NAME_MAX - 2 - suffix.size();
    return "." + name.substr(0, room) + "." + suffix;
}

std::string CheckOutput(const std::string& path, const std::string& what,
                        const std::vector<FileId>& inputs) {
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            // A file where a directory should be gives ENOTDIR: that is the
            // parent's fault, and the parent's check below names it.
            if (errno != ENOENT && errno != ENOTDIR) throw SystemFailure("cannot write " + what, errno);
            struct stat dir;
            std::string parent = DirectoryOf(target);
            if (::stat(parent.c_str(), &dir) != 0)
                throw SystemFailure("cannot create " + what + ": " + ShowPath(parent), errno);
            if (!S_ISDIR(dir.st_mode))
                throw Failure("cannot create " + what + ": " + ShowPath(parent) + " is not a directory");
            return target;
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == kLinksFollowed) throw Failure("cannot write " + what + ": too many symbolic links");
            char link[PATH_MAX];
            ssize_t length = ::readlink(target.c_str(), link, sizeof link - 1);
            if (length < 0) throw SystemFailure("cannot write " + what, errno);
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
    : name_(target.substr(target.rfind('/') + 1)), what_(what) {
    std::string dir = DirectoryOf(target);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw SystemFailure("cannot create a file beside " + what + ": " + ShowPath(dir), errno);
    dir_ = File(fd);
    dirFd_ = fd;
    Create(mode);
}

TemporaryOutput::TemporaryOutput(int dirFd, const std::string& name, const std::string& what,
                                 unsigned mode)
    : dirFd_(dirFd), name_(name), what_(what) {
    Create(mode);
}

void TemporaryOutput::Create(unsigned mode) {
    for (int attempt = 1;; ++attempt) {
        SignalsHeld held;
        temporary_ = TemporaryName(name_, TemporarySuffix());
        // O_EXCL: a file, or a link to one, planted at the name is never
        // opened, let alone written through. Open for reading too, so that
        // what was written can be hashed for its signature.
        int fd = ::openat(dirFd_, temporary_.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            file_ = File(fd);
            NoteTemporary(dirFd_, temporary_);
            return;
        }
        if (errno != EEXIST || attempt == kTemporaryAttempts)
            throw SystemFailure("cannot create a file beside " + what_, errno);
    }
}

TemporaryOutput::~TemporaryOutput() {
    if (committed_) return;
    SignalsHeld held;
    ::unlinkat(dirFd_, temporary_.c_str(), 0);
    ForgetTemporary();
}

void TemporaryOutput::Commit() {
    file_.Close(what_);
    SignalsHeld held;
    if (::renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) != 0)
        throw SystemFailure("cannot rename the new file to " + what_, errno);
    ForgetTemporary();
    committed_ = true;
}
