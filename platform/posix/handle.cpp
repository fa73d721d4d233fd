// The handle layer on POSIX: one system call per request, DOS semantics for
// read-only files and directories, which root would otherwise be let past.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix.h"

// Read-only files and directories refuse read-and-write access under DOS.
// So does whatever else is no ordinary file (a named pipe, a device, a
// link to one): it keeps nothing that is written to it, and a pipe would
// stop the installer for good once full.
static bool RefusesWriting(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return false;
    return !S_ISREG(status.st_mode) || (DosAttributes(path, status) & kAttributeReadOnly) != 0;
}

Handle OpenHandle(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    if (RefusesWriting(path)) return kAccessDenied;
    int fd = open(path, O_RDWR);
    // Linux refuses to write to a running program: the release file itself.
    if (fd < 0 && errno == ETXTBSY) fd = open(path, O_RDONLY);
    if (fd < 0) return DosErrorOf(errno, path);
    if (fd > INT16_MAX) {
        close(fd);
        return kTooManyOpenFiles;
    }
    return static_cast<Handle>(fd);
}

Handle CreateHandle(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    if (RefusesWriting(path)) return kAccessDenied;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return DosErrorOf(errno, path);
    if (fd > INT16_MAX) {
        close(fd);
        return kTooManyOpenFiles;
    }
    return static_cast<Handle>(fd);
}

void CloseHandle(Handle handle) {
    if (handle >= 0) close(handle);
}

void SeekHandle(Handle handle, int32_t offset) {
    if (handle >= 0) lseek(handle, offset, SEEK_SET);
}

// A failed request moves no bytes, which is what the callers count.
int16_t ReadHandle(Handle handle, int16_t count, void* buffer) {
    if (handle < 0 || count <= 0) return 0;
    ssize_t done = read(handle, buffer, static_cast<size_t>(count));
    return done < 0 ? 0 : static_cast<int16_t>(done);
}

int16_t WriteHandle(Handle handle, int16_t count, const void* buffer) {
    if (handle < 0 || count < 0) return 0;
    ssize_t done = write(handle, buffer, static_cast<size_t>(count));
    return done < 0 ? 0 : static_cast<int16_t>(done);
}

// The check's pieces land here, in static storage: the core keeps no
// buffer this large, and the DOS program could not.
static uint8_t Piece[kCheckPiece];

// A regular file gives a whole piece in one read but at its end; the loop
// is for what else a read may do.
const uint8_t* ReadPiece(Handle handle, int32_t count, uint8_t*) {
    if (handle < 0 || count < 0 || count > kCheckPiece) return nullptr;
    for (int32_t done = 0; done < count;) {
        ssize_t got = read(handle, Piece + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return nullptr;
        done += static_cast<int32_t>(got);
    }
    return Piece;
}

void DeleteQuietly(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    if (lstat(path, &status) != 0 || S_ISDIR(status.st_mode)) return;
    if (!S_ISLNK(status.st_mode) && (DosAttributes(path, status) & kAttributeReadOnly) != 0) return;
    unlink(path);
}
