// Preloaded into a run of zv-release: one file, named by its last path
// component in ZV_FAULT_NAME (or by its start, when that ends in `*`),
// misbehaves as a disk, a network file system or another writer can make
// a file misbehave, exactly and with no timing. ZV_FAULT says how:
//   read-error    every pread of it fails with EIO
//   read-error-from:N  every pread of it from offset N on fails with EIO
//   stat-error:N  its Nth fstat and every later one fail with EIO
//   grows         a byte is appended to it just before its first pread
//   ends-early    its last byte cannot be read: a pread there finds the end
//   ends-within:A:B  a pread from offset A up to B finds the end, and one
//                 that starts before A stops there: the file seems to end
//                 at A while the bytes from B on read whole
//   write-error   every write to it fails with ENOSPC, as on a full disk
//   stdout-close-error  (no name) fclose of standard output closes it and
//                 then fails with EDQUOT, as NFS reports a write it could
//                 not make once the flush has succeeded
// Standard output used after its fclose and before the program exits
// (undefined, whatever the C library then does) ends the run with SIGABRT
// and a line saying so.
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
    const char* last = slash != nullptr ? slash + 1 : path;
    const size_t named = std::strlen(name);
    if (name[named - 1] == '*') return std::strncmp(last, name, named - 1) == 0;
    return std::strcmp(last, name) == 0;
}

// The two offsets of `ends-within:A:B`; false for any other fault.
bool EndsWithin(off_t* from, off_t* to) {
    const char* fault = Setting("ZV_FAULT");
    if (std::strncmp(fault, "ends-within:", 12) != 0) return false;
    char* colon = nullptr;
    *from = off_t(std::strtoll(fault + 12, &colon, 10));
    *to = off_t(std::strtoll(colon + 1, nullptr, 10));
    return true;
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
    off_t from, to;
    if (EndsWithin(&from, &to) && offset < to) {
        if (offset >= from) return 0;
        if (off_t(count) > from - offset) count = size_t(from - offset);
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

ssize_t Write(int fd, const void* buffer, size_t count) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    char path[4096];
    if (Is("write-error") && IsTarget(fd, path, sizeof path)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count);
}

// The C++ library flushes standard output once more as the program exits,
// through its own handler; one registered at the fclose runs before it.
bool stdoutClosed = false, exiting = false;

void Exiting() { exiting = true; }

void RefuseClosedStdout(FILE* stream) {
    if (stream != stdout || !stdoutClosed || exiting) return;
    static const char line[] = "failing_reads: standard output used after its fclose\n";
    if (::write(2, line, sizeof line - 1) < 0) std::abort();
    std::abort();
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) { return Write(fd, buffer, count); }

extern "C" int fclose(FILE* stream) {
    static auto real = Real<int (*)(FILE*)>("fclose");
    RefuseClosedStdout(stream);
    if (stream != stdout) return real(stream);
    stdoutClosed = true;
    std::atexit(Exiting);
    int result = real(stream);
    if (result == 0 && Is("stdout-close-error")) {
        errno = EDQUOT;
        return EOF;
    }
    return result;
}
extern "C" int fflush(FILE* stream) {
    static auto real = Real<int (*)(FILE*)>("fflush");
    RefuseClosedStdout(stream);
    return real(stream);
}
extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    RefuseClosedStdout(stream);
    return real(data, size, count, stream);
}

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
