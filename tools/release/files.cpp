// POSIX file access behind the producer's commands.
#include "tools/release/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/dos_format.h"
#include "tools/release/layout.h"
#include "tools/release/quote.h"

// Wraps POSIX descriptors, positioned reads and writes, mapped reading and directory lookup,
// turning failed opens, reads and writes into a thrown Failure that carries the caller's `what`. A
// File owns its descriptor and closes it when destroyed, while MappedReader walks a range of a
// File one mapped window at a time.
Failure SystemFailure(const std::string& what, int error) {
    return Failure(what + ": " + std::strerror(error));
}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    // An error from close is dropped here, since a destructor must not throw; Close is the way to
    // learn of it.
    if (fd_ >= 0) ::close(fd_);
}

void File::Close(const std::string& what) {
    int fd = fd_;
    // Given up before the close, so that the destructor does not close the same number again when
    // this throws.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) throw SystemFailure("cannot write " + what, errno);
}

std::string KindOf(unsigned mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

File OpenForReading(const std::string& path, const std::string& what) {
    struct stat st;
    // Checked before the open, because opening a device can itself have effects.
    if (::stat(path.c_str(), &st) != 0) throw SystemFailure("cannot open " + what, errno);
    if (!S_ISREG(st.st_mode))
        throw Failure("cannot read " + what + ": " + KindOf(st.st_mode) + ", not a regular file");
    // Non-blocking, in case the name came to mean a FIFO since the stat.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw SystemFailure("cannot open " + what, errno);
    // From here the descriptor has an owner, so the throws below close it.
    File file(fd);
    // The name may lead to another file by now; this asks about the one actually opened.
    if (::fstat(fd, &st) != 0) throw SystemFailure("cannot read " + what, errno);
    if (!S_ISREG(st.st_mode))
        throw Failure("cannot read " + what + ": " + KindOf(st.st_mode) + ", not a regular file");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

FileId IdOf(const File& file, const std::string& what) {
    struct stat st;
    if (::fstat(file.fd(), &st) != 0) throw SystemFailure("cannot read " + what, errno);
    // Device and inode together identify a file whatever name or hard link led to it.
    return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino), what};
}

int64_t SizeOf(const File& file, const std::string& what) {
    struct stat st;
    if (::fstat(file.fd(), &st) != 0) throw SystemFailure("cannot read " + what, errno);
    return st.st_size;
}

size_t ReadAt(const File& file, int64_t offset, void* buffer, size_t count,
              const std::string& what) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(file.fd(), static_cast<char*>(buffer) + done, count - done,
                              offset + int64_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw SystemFailure("cannot read " + what, errno);
        // End of file is no error: the short count is returned, and OpenRelease recognizes a file
        // smaller than the header by it.
        if (got == 0) break;
        done += size_t(got);
    }
    return done;
}

void WriteAll(const File& file, const void* buffer, size_t count, const std::string& what) {
    size_t done = 0;
    while (done < count) {
        // Writes at the descriptor's own position and moves it on, whereas WriteAt leaves that
        // position alone. Either may put fewer bytes than asked, hence the loop.
        ssize_t put = ::write(file.fd(), static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw SystemFailure("cannot write " + what, errno);
        done += size_t(put);
    }
}

void WriteAt(const File& file, int64_t offset, const void* buffer, size_t count,
             const std::string& what) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(file.fd(), static_cast<const char*>(buffer) + done, count - done,
                               offset + int64_t(done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw SystemFailure("cannot write " + what, errno);
        done += size_t(put);
    }
}

MappedReader::MappedReader(const File& file, int64_t offset, int64_t length,
                           const std::string& what)
    : file_(file), next_(offset), end_(offset + length), what_(what) {}

MappedReader::~MappedReader() { Unmap(); }

void MappedReader::Unmap() {
    if (map_) ::munmap(map_, mapped_);
    map_ = nullptr;
}

const uint8_t* MappedReader::Next(size_t* size) {
    // The previous stretch becomes invalid here, so a caller must be done with it before asking
    // for the next.
    Unmap();
    *size = 0;
    if (next_ >= end_) return nullptr;
    static const int64_t page = ::sysconf(_SC_PAGESIZE);
    // mmap takes only page-aligned offsets, so the mapping starts at or before next_. With
    // 4096-byte pages and next_ at 28256, start is 24576 and the stretch begins 3680 bytes into
    // the mapping.
    int64_t start = next_ - next_ % page;
    size_t want = size_t(std::min<int64_t>(int64_t(kWindow), end_ - next_));
    mapped_ = size_t(next_ - start) + want;
    map_ = ::mmap(nullptr, mapped_, PROT_READ, MAP_SHARED, file_.fd(), start);
    if (map_ == MAP_FAILED) {
        // MAP_FAILED is not null, and Unmap would otherwise pass it to munmap.
        map_ = nullptr;
        throw SystemFailure("cannot read " + what_, errno);
    }
    const uint8_t* stretch = static_cast<const uint8_t*>(map_) + (next_ - start);
    next_ += int64_t(want);
    *size = want;
    return stretch;
}

namespace {

bool SameIgnoringAsciiCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    // Both must end together, or a mere prefix would match.
    return a[i] == '\0' && i == b.size();
}

}  // namespace

std::string FindInDirectory(const std::string& dir, const std::string& name) {
    std::string exact = dir + "/" + name;
    struct stat st;
    // The exact spelling wins without a scan, even if other spellings stand beside it.
    if (::stat(exact.c_str(), &st) == 0) return exact;

    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
    if (!listing) throw SystemFailure("cannot read directory " + ShowPath(dir), errno);
    std::string found;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!SameIgnoringAsciiCase(entry->d_name, name)) continue;
        // A second match is refused, as readdir's order would otherwise decide which file is used.
        if (!found.empty())
            throw Failure("directory " + ShowPath(dir) + " holds both " + ShowName(found) + " and " +
                          ShowName(entry->d_name) + " for " + ShowName(name));
        found = entry->d_name;
    }
    // Empty means not found, which OpenComparison reports as NotInDir.
    return found.empty() ? std::string() : dir + "/" + found;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Cutting "/a" at its slash would leave an empty string instead of the root; "out/a" gives
    // "out".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
