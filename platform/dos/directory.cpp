// Directory services on DOS: search, free space, rename and the time stamp.
#include "platform/dos/dos.h"

// What find-first leaves in the disk transfer area.
struct __attribute__((packed)) SearchRecord {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    int32_t size;
    char name[13];
};
static_assert(sizeof(SearchRecord) == 43, "DOS fills 43 bytes");

static SearchRecord Found;

// Attribute 20h lists ordinary files, read-only ones included, and leaves
// hidden and system files and directories out. The transfer area is set
// each time, since a child program may have moved it.
bool FindFile(const char* name, int32_t* size) {
    Registers area;
    area.ax = 0x1A00;
    area.dx = Near(&Found);
    Int21(&area);
    Registers r;
    r.ax = 0x4E00;
    r.cx = 0x20;
    r.dx = Near(name);
    Int21(&r);
    if (r.carry) return false;
    *size = Found.size;
    return true;
}

// Clusters times sectors times bytes can pass 2 GiB; it is held there.
int32_t FreeSpace() {
    Registers r;
    r.ax = 0x3600;
    Int21(&r);
    if (r.ax == 0xFFFF) return -1;
    uint32_t sectors = static_cast<uint32_t>(r.bx) * r.ax;
    if (r.cx != 0 && sectors > static_cast<uint32_t>(INT32_MAX) / r.cx) return INT32_MAX;
    return static_cast<int32_t>(sectors * r.cx);
}

// DOS refuses to rename onto an existing name by itself.
bool RenameFile(const char* from, const char* to) {
    Registers r;
    r.ax = 0x5600;
    r.dx = Near(from);
    r.di = Near(to);
    Int21(&r);
    return !r.carry;
}

void StampFile(const char* name, uint16_t date, uint16_t time) {
    Handle handle = OpenHandle(name);
    if (handle < 0) return;
    Registers r;
    r.ax = 0x5701;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = time;
    r.dx = date;
    Int21(&r);
    CloseHandle(handle);
}
