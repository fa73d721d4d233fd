// Random numbers on DOS: the shared generator, seeded from the time of day.
#include "platform/dos/dos.h"
#include "platform/generator.h"

static uint32_t State;

void SeedRandom() {
    Registers r;
    r.ax = 0x2C00;
    Int21(&r);
    State = SeedOfTime(r.cx >> 8, r.cx & 0xFF, r.dx >> 8, r.dx & 0xFF);
}

uint16_t RandomBelow(uint16_t n) { return NextBelow(&State, n); }
