// COMCON, the console on the serial line: runs a program with its console
// input taken from COM1, as a terminal joined to the PC's first serial port
// would give it; its output is the caller's to redirect ("COMCON X.EXE >
// COM1"). The port is set to 115,200 bits per second, 8 data bits, no
// parity; COMCON ends once the port has sent everything, with the
// program's exit code.
//
//   COMCON PROGRAM.EXE [ARGUMENTS]
#include "tools/dos/standin.h"

extern "C" {
void InstallSerialHook();
void RemoveSerialHook();
}

const uint16_t kPort = 0x3F8;  // COM1
const uint16_t kDrainTicks = 4; // of the BIOS clock, 55 ms each

static void Out(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

static uint8_t In(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

static void SetUpPort() {
    Out(kPort + 3, 0x80);  // the divisor latch
    Out(kPort + 0, 1);     // 115,200 bits per second
    Out(kPort + 1, 0);
    Out(kPort + 3, 0x03);  // 8 bits, no parity, 1 stop bit
    Out(kPort + 2, 0x07);  // the 16-byte receive FIFO, emptied, for keys typed fast
    Out(kPort + 4, 0x03);  // DTR and RTS
}

// Until the transmitter is empty, and then a little longer, since what is
// at the far end of the line may still hold the last bytes back when the
// session ends.
static void Drain() {
    while ((In(kPort + 5) & 0x40) == 0) {
    }
    uint16_t start = FarWord(0x40, 0x6C);
    while (static_cast<uint16_t>(FarWord(0x40, 0x6C) - start) < kDrainTicks) asm volatile("sti\n\thlt");
}

// The command tail after its first word, as the program's own tail.
static void RestOfTail(char* rest) {
    uint8_t length = FarByte(PspSegment, kPspTailLength);
    uint16_t i = 0;
    while (i < length && !IsWordByte(FarByte(PspSegment, kPspTail + i))) ++i;
    while (i < length && IsWordByte(FarByte(PspSegment, kPspTail + i))) ++i;
    int16_t used = 0;
    for (; i < length && used < kCommandMax; ++i) rest[used++] = static_cast<char>(FarByte(PspSegment, kPspTail + i));
    rest[used] = 0;
}

int main() {
    char program[kWordMax + 1], rest[kCommandMax + 1];
    if (!CommandWord(0, program)) {
        WriteLine("Usage: COMCON PROGRAM.EXE [ARGUMENTS] (runs it with its console input from COM1)");
        return 1;
    }
    RestOfTail(rest);
    SetUpPort();
    InstallSerialHook();
    RunProgram(program, rest);
    RemoveSerialHook();
    Registers r;
    r.ax = 0x4D00;  // the program's exit code
    Int21(&r);
    Drain();
    return r.ax & 0xFF;
}
