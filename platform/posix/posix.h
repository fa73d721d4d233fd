// What the POSIX side shares between its files: start-up, name lookup
// without regard to case, DOS attributes, and the one errno translation.
#ifndef ZV_PLATFORM_POSIX_POSIX_H
#define ZV_PLATFORM_POSIX_POSIX_H

#include <limits.h>
#include <stdint.h>
#include <sys/stat.h>

#include "platform/dos_format.h"
#include "platform/platform.h"

// Remembers the command line and installs the break and pipe handling.
void StartPlatform(int argc, char** argv);
void RememberArguments(int argc, char** argv);

// DOS finds names without regard to ASCII case: when the exact name does
// not exist, the first entry of its directory that matches that way is
// used. Otherwise (or when nothing matches) resolved is the name itself.
void ResolveName(const char* name, char resolved[PATH_MAX]);

// DOS attribute bits, taken from the owner write bit and the user.DOSATTRIB
// extended attribute that Samba and Wine keep.
uint8_t DosAttributes(const char* path, const struct stat& status);

// True for a regular file that a DOS search with kAttributeArchive would list.
bool IsOrdinaryFile(const char* path, const struct stat& status);

// The one place where errno becomes a DOS error code (as a negative handle).
Handle DosErrorOf(int error, const char* path);

#endif
