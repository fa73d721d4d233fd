// Directory services: search, free space, rename, the DOS time stamp and
// the flush.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/posix.h"

static int32_t Clamped(uint64_t value) {
    return value > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

bool FindFile(const char* name, int32_t* size) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    if (stat(path, &status) != 0 || !IsOrdinaryFile(path, status)) return false;
    *size = Clamped(static_cast<uint64_t>(status.st_size));
    return true;
}

// The rename below moves links, named pipes and the like as they are.
bool FindAnyFile(const char* name) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    return lstat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

int32_t FreeSpace() {
    struct statvfs disk;
    if (statvfs(".", &disk) != 0) return -1;
    return Clamped(static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize);
}

// DOS never renames over an existing entry, whatever the case of its name.
// The kernel refuses an existing target in the same step as it renames, so
// no entry that appears in between is replaced. A file system that does
// not know that request gets a hard link under the new name, which fails
// on an existing one just as atomically, and then loses the old name.
bool RenameFile(const char* from, const char* to) {
    char source[PATH_MAX];
    char target[PATH_MAX];
    ResolveName(from, source);
    ResolveName(to, target);
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(source, target) != 0) return false;
    if (unlink(source) == 0) return true;
    unlink(target);
    return false;
}

// Like DOS, the file is opened for writing to be stamped, so a read-only
// file keeps the time it had; and like every write, never through a link,
// nor on a file whose other names would take the time too.
void StampFile(const char* name, uint16_t date, uint16_t time) {
    char path[PATH_MAX];
    ResolveName(name, path);
    struct stat status;
    if (lstat(path, &status) != 0 || !IsWritableFile(path, status)) return;
    Handle fd = HandleOfFile(open(path, O_RDWR | kOpenNeverFollowed), path, 1);
    if (fd < 0) return;
    struct tm local = {};
    local.tm_year = DosDateYear(date) - 1900;
    local.tm_mon = DosDateMonth(date) - 1;
    local.tm_mday = DosDateDay(date);
    local.tm_hour = DosTimeHour(time);
    local.tm_min = DosTimeMinute(time);
    local.tm_sec = DosTimeSecond(time);
    local.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mktime(&local);
    times[1].tv_nsec = 0;
    futimens(fd, times);
    close(fd);
}

// One syncfs of the file system that holds the current directory: the
// archives the children wrote there and the entries that name them. Where
// the directory cannot be opened, sync does the same for every disk.
void FlushBuffers() {
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        sync();
        return;
    }
    syncfs(fd);
    close(fd);
}
