// What the POSIX side shares between its files: start-up, name lookup
// without regard to case, DOS attributes, the rules for what DOS has no
// word for, and the one errno translation.
//
// What DOS does not have, the installer meets as DOS would meet nothing
// stranger than a file or a directory:
//  - A symbolic link counts as what it reaches where a name is only
//    searched or read (FindFile, ReadFirstLine). Wherever something at the
//    name changes (OpenHandle's read-and-write access, CreateHandle,
//    StampFile, RenameFile, DeleteQuietly) the link is an entry of its
//    own, never followed: a member replaces it, a rename moves it, a
//    delete removes it, and nothing it reaches changes.
//  - A file with more than one name (a hard link) is never truncated,
//    written or stamped: a member takes that name as a new file, and the
//    other names keep the old bytes.
//  - A named pipe, a socket or a device is no file: it is never opened to
//    be read or written (and every open is one that cannot wait, should
//    one take a file's place in between). Where a file is read it counts
//    as absent, where one is written it refuses access as a directory
//    does, and a delete leaves it.
#ifndef ZV_PLATFORM_POSIX_POSIX_H
#define ZV_PLATFORM_POSIX_POSIX_H

#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <sys/stat.h>

#include "platform/dos_format.h"
#include "platform/platform.h"

// Remembers the command line and installs the break and pipe handling.
void StartPlatform(int argc, char** argv);
void RememberArguments(int argc, char** argv);

// DOS finds names without regard to ASCII case, and never holds two that
// differ only in it. The name's own spelling is used when it exists and is
// no directory; otherwise, of the entries of its directory that match it
// that way, one that is no directory before a directory (the installer
// always means a file), and of those the first in byte order. When none
// matches, resolved is the name itself.
void ResolveName(const char* name, char resolved[PATH_MAX]);

// DOS attribute bits, taken from the owner write bit and the user.DOSATTRIB
// extended attribute that Samba and Wine keep.
uint8_t DosAttributes(const char* path, const struct stat& status);

// True for a regular file that a DOS search with kAttributeArchive would list.
bool IsOrdinaryFile(const char* path, const struct stat& status);
// True for a regular file without the read-only attribute.
bool IsWritableFile(const char* path, const struct stat& status);

// Added to every open, so that a named pipe or a device put in a file's
// place cannot make it wait; and to every open with write access, so that
// a link at the name is not followed.
const int kOpenNeverWaiting = O_NONBLOCK | O_NOCTTY;
const int kOpenNeverFollowed = O_NOFOLLOW | kOpenNeverWaiting;

// The handle of an open's result fd: a regular file of at most names
// names, checked on the open file itself so that nothing put at the name
// after an earlier look passes; anything else is closed again unused and
// refuses access. A failed open gives its DOS code.
Handle HandleOfFile(int fd, const char* path, nlink_t names);

// The one place where errno becomes a DOS error code (as a negative handle).
Handle DosErrorOf(int error, const char* path);

#endif
