// errno to DOS error codes, for the two operations that report failure.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/posix/posix.h"

// DOS tells a missing file from a missing directory; POSIX says ENOENT for
// both, so the directory part of the name decides.
static bool DirectoryOfExists(const char* path) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) return true;
    if (slash == path) return true;
    char directory[PATH_MAX];
    size_t length = static_cast<size_t>(slash - path);
    if (length >= sizeof directory) return false;
    memcpy(directory, path, length);
    directory[length] = 0;
    struct stat status;
    return stat(directory, &status) == 0 && S_ISDIR(status.st_mode);
}

Handle DosErrorOf(int error, const char* path) {
    switch (error) {
    case ENOENT:
        return DirectoryOfExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return kPathNotFound;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    default:
        return kAccessDenied;
    }
}
