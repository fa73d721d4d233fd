// The first line of a DOS text file: it ends at CR or Ctrl-Z, not at LF.
#include "platform/dos/dos.h"
#include "platform/lines.h"

FirstLine ReadFirstLine(const char* name, char* line) {
    line[0] = 0;
    Handle handle = OpenForReading(name);
    if (handle < 0) return FirstLineUnopened;
    char bytes[kLineMax];
    int16_t count = ReadHandle(handle, kLineMax, bytes);
    CloseHandle(handle);
    return FirstLineOf(bytes, count, line);
}
