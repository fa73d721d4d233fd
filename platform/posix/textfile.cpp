// The first line of a DOS text file: it ends at CR or Ctrl-Z, not at LF.
#include <fcntl.h>
#include <unistd.h>

#include "platform/lines.h"
#include "platform/posix/posix.h"

FirstLine ReadFirstLine(const char* name, char* line) {
    char path[PATH_MAX];
    ResolveName(name, path);
    line[0] = 0;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return FirstLineUnopened;
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return FirstLineUnopened;
    }
    char bytes[kLineMax];
    ssize_t count = read(fd, bytes, sizeof bytes);
    close(fd);
    return FirstLineOf(bytes, static_cast<int16_t>(count), line);
}
