// The handle layer on DOS: each operation is exactly one int 21h request.
#include "platform/dos/dos.h"

// Read and write, deny none, inherited by child programs.
const uint16_t kOpenReadWriteShared = 0x3D42;
// Read only, deny none: a version file that is read-only still shows.
const uint16_t kOpenReadShared = 0x3D40;

// Function 3Dh with the access code in AL.
static Handle Open(uint16_t request, const char* name) {
    Registers r;
    r.ax = request;
    r.dx = Near(name);
    Int21(&r);
    return HandleOf(r);
}

Handle OpenHandle(const char* name) { return Open(kOpenReadWriteShared, name); }

Handle OpenForReading(const char* name) { return Open(kOpenReadShared, name); }

Handle CreateHandle(const char* name) {
    Registers r;
    r.ax = 0x3C00;
    r.cx = kAttributeArchive;
    r.dx = Near(name);
    Int21(&r);
    return HandleOf(r);
}

void CloseHandle(Handle handle) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = static_cast<uint16_t>(handle);
    Int21(&r);
}

void SeekHandle(Handle handle, int32_t offset) {
    Registers r;
    r.ax = 0x4200;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    Int21(&r);
}

// With the carry set AX holds an error code, not a count: nothing moved.
int16_t ReadHandle(Handle handle, int16_t count, void* buffer) {
    Registers r;
    r.ax = 0x3F00;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(count);
    r.dx = Near(buffer);
    Int21(&r);
    return r.carry ? 0 : static_cast<int16_t>(r.ax);
}

// One read request, the extraction's pass, into the caller's buffer.
static_assert(kCheckPiece <= kChunkSize, "a piece of the check fits the transfer buffer");

const uint8_t* ReadPiece(Handle handle, int32_t count, uint8_t* buffer) {
    return ReadHandle(handle, static_cast<int16_t>(count), buffer) == count ? buffer : nullptr;
}

int16_t WriteHandle(Handle handle, int16_t count, const void* buffer) {
    Registers r;
    r.ax = 0x4000;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(count);
    r.dx = Near(buffer);
    Int21(&r);
    return r.carry ? 0 : static_cast<int16_t>(r.ax);
}

void DeleteQuietly(const char* name) {
    Registers r;
    r.ax = 0x4100;
    r.dx = Near(name);
    Int21(&r);
}
