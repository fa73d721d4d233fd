// Random numbers on POSIX: the shared generator, seeded from the local time
// of day as DOS would give it.
#include <sys/time.h>
#include <time.h>

#include "platform/generator.h"
#include "platform/posix/posix.h"

static uint32_t State;

void SeedRandom() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    State = SeedOfTime(static_cast<uint32_t>(local.tm_hour), static_cast<uint32_t>(local.tm_min),
                       static_cast<uint32_t>(local.tm_sec), static_cast<uint32_t>(now.tv_usec / 10000));
}

uint16_t RandomBelow(uint16_t n) { return NextBelow(&State, n); }
