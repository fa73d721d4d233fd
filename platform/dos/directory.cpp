// Directory services on DOS: search, free space, rename, the time stamp and
// the flush.
#include "platform/dos/dos.h"

static bool Search(uint16_t function, const char* spec, uint16_t attributes, SearchRecord* found) {
    Registers area;
    area.ax = 0x1A00;
    area.dx = Near(found);
    Int21(&area);
    Registers r;
    r.ax = function;
    r.cx = attributes;
    r.dx = Near(spec);
    Int21(&r);
    return !r.carry;
}

bool FindFirst(const char* spec, uint16_t attributes, SearchRecord* found) {
    return Search(0x4E00, spec, attributes, found);
}

bool FindNext(SearchRecord* found) { return Search(0x4F00, nullptr, 0, found); }

// The record of the searches for one name, which nothing reads later.
static SearchRecord Found;

// The archive attribute lists the ordinary files alone.
bool FindFile(const char* name, int32_t* size) {
    if (!FindFirst(name, kAttributeArchive, &Found)) return false;
    *size = Found.size;
    return true;
}

// Hidden and system files too (read-only ones are always listed); a
// directory would take kAttributeDirectory, which stays out.
bool FindAnyFile(const char* name) {
    return FindFirst(name, kAttributeReadOnly | kAttributeHidden | kAttributeSystem, &Found);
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

// Disk reset writes every buffer DOS holds; the disk caches of the day
// (SMARTDRV and its kind) write theirs when they see it go by.
void FlushBuffers() {
    Registers r;
    r.ax = 0x0D00;
    Int21(&r);
}
