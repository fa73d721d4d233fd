// Memory outside the data segment, reached through FS so that DS and ES
// keep pointing at the data the compiled code expects there.
#include "platform/dos/dos.h"

uint16_t DataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

uint8_t FarByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

uint16_t FarWord(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(FarByte(segment, offset) | FarByte(segment, offset + 1) << 8);
}
