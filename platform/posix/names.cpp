// Case-insensitive name lookup, so that a zv.exe counts as ZV.EXE and
// creating ZV.EXE overwrites it instead of adding a second file.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/posix/posix.h"

static bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    return *a == *b;
}

void ResolveName(const char* name, char resolved[PATH_MAX]) {
    size_t length = strlen(name);
    if (length >= PATH_MAX) length = PATH_MAX - 1;
    memcpy(resolved, name, length);
    resolved[length] = 0;
    struct stat status;
    if (length == 0 || lstat(resolved, &status) == 0) return;

    const char* slash = strrchr(resolved, '/');
    const char* base = slash == nullptr ? resolved : slash + 1;
    size_t prefix = static_cast<size_t>(base - resolved);
    char directory[PATH_MAX];
    if (prefix == 0) {
        strcpy(directory, ".");
    } else {
        memcpy(directory, resolved, prefix);
        directory[prefix] = 0;
    }
    DIR* listing = opendir(directory);
    if (listing == nullptr) return;
    while (const dirent* entry = readdir(listing)) {
        if (SameIgnoringCase(entry->d_name, base) && prefix + strlen(entry->d_name) < PATH_MAX) {
            strcpy(resolved + prefix, entry->d_name);
            break;
        }
    }
    closedir(listing);
}
