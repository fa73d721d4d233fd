// The pseudo-random step that every platform shares: a small linear
// congruential generator, seeded from the time of day.
#ifndef ZV_PLATFORM_GENERATOR_H
#define ZV_PLATFORM_GENERATOR_H

#include <stdint.h>

// The time of day in hundredths of a second, as DOS gives its parts.
inline uint32_t SeedOfTime(uint32_t hour, uint32_t minute, uint32_t second, uint32_t hundredths) {
    return ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
}

// Advances state and gives a value from 0 to n - 1 from its upper half,
// whose bits repeat far less often than the low ones.
inline uint16_t NextBelow(uint32_t* state, uint16_t n) {
    *state = *state * 1103515245u + 12345u;
    return static_cast<uint16_t>((*state >> 16) % n);
}

#endif
