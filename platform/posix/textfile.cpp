// The first line of a DOS text file: it ends at CR or Ctrl-Z, not at LF.
#include <fcntl.h>
#include <unistd.h>

#include "platform/lines.h"
#include "platform/posix/posix.h"

// Only an ordinary file is read, a link counting as the file it reaches: a
// named pipe would wait for a writer for ever, and a device gives whatever
// it likes.
FirstLine ReadFirstLine(const char* name, char* line) {
    char path[PATH_MAX];
    ResolveName(name, path);
    line[0] = 0;
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return FirstLineUnopened;
    Handle fd = HandleOfFile(open(path, O_RDONLY | kOpenNeverWaiting), path, static_cast<nlink_t>(-1));
    if (fd < 0) return FirstLineUnopened;
    char bytes[kLineMax];
    ssize_t count = read(fd, bytes, sizeof bytes);
    close(fd);
    return FirstLineOf(bytes, static_cast<int16_t>(count), line);
}
