// What the DOS side shares between its files: the register record of the
// one int 21h gateway, the program's segments, and reads of far memory.
#ifndef ZV_PLATFORM_DOS_DOS_H
#define ZV_PLATFORM_DOS_DOS_H

#include <stdint.h>

#include "platform/dos_format.h"
#include "platform/platform.h"

// The registers a request hands to DOS and gets back. Carry starts set, so
// a request that never reached DOS reads as a failure.
struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    bool carry = true;
};

// Issues int 21h with the record's registers and DS = ES = the data segment,
// then stores what DOS returned, the carry flag included. The stack, BP and
// the segment registers survive even requests that destroy them (exec).
extern "C" void Int21(Registers* registers);

// Data lives in one segment with the stack, so a pointer is its offset.
inline uint16_t Near(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Set by the start-up code before main runs.
extern "C" uint16_t PspSegment;
uint16_t DataSegment();
uint16_t EnvironmentSegment();

// Bytes and words outside the data segment: the PSP and the environment.
uint8_t FarByte(uint16_t segment, uint16_t offset);
uint16_t FarWord(uint16_t segment, uint16_t offset);

// What a directory search leaves in the disk transfer area.
struct __attribute__((packed)) SearchRecord {
    uint8_t reserved[21];              // DOS's own, for the next search
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    int32_t size;
    char name[13];
};
static_assert(sizeof(SearchRecord) == 43, "DOS fills 43 bytes");

// Find-first and find-next into found, which is made the transfer area
// each time, since a child program may have moved it.
bool FindFirst(const char* spec, uint16_t attributes, SearchRecord* found);
bool FindNext(SearchRecord* found);

// Opens an existing file for reading only, deny none (handle.cpp, beside
// OpenHandle).
Handle OpenForReading(const char* name);

// DOS's own error codes come back in AX with the carry set.
inline Handle HandleOf(const Registers& r) {
    return r.carry ? static_cast<Handle>(-static_cast<int16_t>(r.ax)) : static_cast<Handle>(r.ax);
}

#endif
