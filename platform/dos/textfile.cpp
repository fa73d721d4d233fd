// The first line of a DOS text file: it ends at CR or Ctrl-Z, not at LF.
#include "platform/dos/dos.h"
#include "platform/lines.h"

// Read only, deny none: a version file that is read-only still shows.
const uint16_t OpenReadShared = 0x3D40;

Handle OpenForReading(const char* name) {
    Registers r;
    r.ax = OpenReadShared;
    r.dx = Near(name);
    Int21(&r);
    return HandleOf(r);
}

FirstLine ReadFirstLine(const char* name, char* line) {
    line[0] = 0;
    Handle handle = OpenForReading(name);
    if (handle < 0) return FirstLineUnopened;
    char bytes[kLineMax];
    int16_t count = ReadHandle(handle, kLineMax, bytes);
    CloseHandle(handle);
    return FirstLineOf(bytes, count, line);
}
