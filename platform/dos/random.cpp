// A small linear congruential generator, seeded from the time of day as
// DOS gives it: hours, minutes, seconds and hundredths.
#include "platform/dos/dos.h"

static uint32_t State;

void SeedRandom() {
    Registers r;
    r.ax = 0x2C00;
    Int21(&r);
    uint32_t hour = r.cx >> 8, minute = r.cx & 0xFF, second = r.dx >> 8, hundredths = r.dx & 0xFF;
    State = ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
}

uint16_t RandomBelow(uint16_t n) {
    State = State * 1103515245u + 12345u;
    return static_cast<uint16_t>((State >> 16) % n);
}
