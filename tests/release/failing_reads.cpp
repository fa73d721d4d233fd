// Preloaded into a run of zv-release: one input file, named by its last
// path component in ZV_FAULT_NAME, misbehaves as a disk, a network file
// system or another writer can make a file misbehave, exactly and with no
// timing. ZV_FAULT says how:
//   read-error    every pread of it fails with EIO
//   read-error-from:N  every pread of it from offset N on fails with EIO
//   stat-error:N  its Nth fstat and every later one fail with EIO
//   grows         a byte is appended to it just before its first pread
//   ends-early    its last byte cannot be read: a pread there finds the end
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <class Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool Is(const char* fault) { return std::strcmp(Setting("ZV_FAULT"), fault) == 0; }

// Whether fd is the file the fault is for; its path into `path`.
bool IsTarget(int fd, char* path, size_t size) {
    const char* name = Setting("ZV_FAULT_NAME");
    if (*name == 0) return false;
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = ::readlink(link, path, size - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

int statCalls = 0;
bool grown = false;

ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) {
    static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    char path[4096];
    if (!IsTarget(fd, path, sizeof path)) return real(fd, buffer, count, offset);
    const char* fault = Setting("ZV_FAULT");
    if (Is("read-error") ||
        (std::strncmp(fault, "read-error-from:", 16) == 0 && offset >= std::atoll(fault + 16))) {
        errno = EIO;
        return -1;
    }
    if (Is("grows") && !grown) {
        grown = true;
        int more = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (more >= 0) {
            if (::write(more, "+", 1) != 1) errno = EIO;
            ::close(more);
        }
    }
    if (Is("ends-early")) {
        static auto realStat = Real<int (*)(int, struct stat*)>("fstat");
        struct stat st;
        if (realStat(fd, &st) != 0) return -1;
        const off_t readable = st.st_size - 1;
        if (offset >= readable) return 0;
        if (off_t(count) > readable - offset) count = size_t(readable - offset);
    }
    return real(fd, buffer, count, offset);
}

int Fstat(int fd, struct stat* status) {
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    char path[4096];
    const char* fault = Setting("ZV_FAULT");
    if (std::strncmp(fault, "stat-error:", 11) == 0 && IsTarget(fd, path, sizeof path) &&
        ++statCalls >= std::atoi(fault + 11)) {
        errno = EIO;
        return -1;
    }
    return real(fd, status);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    return Pread(fd, buffer, count, offset);
}
extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    return Pread(fd, buffer, count, offset);
}
extern "C" int fstat(int fd, struct stat* status) noexcept { return Fstat(fd, status); }
extern "C" int fstat64(int fd, struct stat64* status) noexcept {
    return Fstat(fd, reinterpret_cast<struct stat*>(status));
}
