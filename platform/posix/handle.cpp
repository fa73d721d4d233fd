// The handle layer on POSIX: one system call per request, DOS semantics for
// read-only files and directories, which root would otherwise be let past,
// and never a write through a link of either kind (posix.h).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix.h"

Handle HandleOfFile(int fd, const char* path, nlink_t names) {
    if (fd < 0) return DosErrorOf(errno, path);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink > names) {
        close(fd);
        return kAccessDenied;
    }
    if (fd > INT16_MAX) {
        close(fd);
        return kTooManyOpenFiles;
    }
    return static_cast<Handle>(fd);
}

// Read-only files and directories refuse read-and-write access under DOS.
// So does whatever else is no ordinary file (a named pipe, a device, a
// link): it keeps nothing that is written to it, and a pipe would stop the
// installer for good once full. The release file and the archives are
// only read through the handle, so a file of several names is let be.
Handle OpenHandle(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    if (lstat(path, &status) == 0 && !IsWritableFile(path, status)) return kAccessDenied;
    int fd = open(path, O_RDWR | kOpenNeverFollowed);
    // Linux refuses to write to a running program: the release file itself.
    if (fd < 0 && errno == ETXTBSY) fd = open(path, O_RDONLY | kOpenNeverFollowed);
    return HandleOfFile(fd, path, static_cast<nlink_t>(-1));
}

// An ordinary file of one name is truncated, as DOS does. A link of either
// kind gives the member its name as a new file instead: O_EXCL never opens
// what is already there, so a link put back in between makes the create
// fail rather than be followed.
Handle CreateHandle(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    if (lstat(path, &status) == 0) {
        if (!S_ISLNK(status.st_mode) && !IsWritableFile(path, status)) return kAccessDenied;
        if (S_ISREG(status.st_mode) && status.st_nlink == 1) {
            Handle handle = HandleOfFile(open(path, O_RDWR | kOpenNeverFollowed), path, 1);
            if (handle >= 0) ftruncate(handle, 0);
            return handle;
        }
        unlink(path);
    }
    return HandleOfFile(open(path, O_RDWR | O_CREAT | O_EXCL | kOpenNeverFollowed, 0666), path, 1);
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

// A link goes, not what it reaches. A directory, a read-only file and what
// is no file at all (a named pipe, a socket, a device) stay.
void DeleteQuietly(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    if (lstat(path, &status) == 0 && (S_ISLNK(status.st_mode) || IsWritableFile(path, status))) unlink(path);
}
