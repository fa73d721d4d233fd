// A small linear congruential generator, seeded from the time of day as
// DOS gives it: hours, minutes, seconds and hundredths.
#include <sys/time.h>
#include <time.h>

#include "platform/posix/posix.h"

static uint32_t State;

void SeedRandom() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    State = ((static_cast<uint32_t>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
            static_cast<uint32_t>(now.tv_usec / 10000);
}

uint16_t RandomBelow(uint16_t n) {
    State = State * 1103515245u + 12345u;
    return static_cast<uint16_t>((State >> 16) % n);
}
