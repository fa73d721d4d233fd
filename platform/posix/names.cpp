// Case-insensitive name lookup, so that a zv.exe counts as ZV.EXE and
// creating ZV.EXE overwrites it instead of adding a second file.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/posix/posix.h"

static bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    // One string has ended here, so equality means both have: ZV against ZV.EXE compares 0 with
    // the dot and fails.
    return *a == *b;
}

static bool IsDirectory(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The name's own spelling, when it is no directory, is taken without
// reading the directory; otherwise every entry that matches is weighed.
void ResolveName(const char* name, char resolved[PATH_MAX]) {
    size_t length = strlen(name);
    if (length >= PATH_MAX) length = PATH_MAX - 1;
    memcpy(resolved, name, length);
    resolved[length] = 0;
    struct stat status;
    if (length == 0 || (lstat(resolved, &status) == 0 && !S_ISDIR(status.st_mode))) return;

    char* slash = strrchr(resolved, '/');
    char* base = slash == nullptr ? resolved : slash + 1;
    size_t prefix = static_cast<size_t>(base - resolved);
    // The directory's path is the name cut before its last part.
    const char first = *base;
    *base = 0;
    DIR* listing = opendir(prefix == 0 ? "." : resolved);
    *base = first;
    if (listing == nullptr) return;
    bool found = false, bestIsDirectory = false;
    char best[PATH_MAX];
    char candidate[PATH_MAX];
    memcpy(candidate, resolved, prefix);
    while (const dirent* entry = readdir(listing)) {
        if (!SameIgnoringCase(entry->d_name, base) || prefix + strlen(entry->d_name) >= PATH_MAX) continue;
        strcpy(candidate + prefix, entry->d_name);
        bool isDirectory = IsDirectory(candidate);
        if (!found || (bestIsDirectory && !isDirectory) ||
            (bestIsDirectory == isDirectory && strcmp(candidate, best) < 0)) {
            strcpy(best, candidate);
            bestIsDirectory = isDirectory;
            found = true;
        }
    }
    closedir(listing);
    if (found) strcpy(resolved, best);
}
