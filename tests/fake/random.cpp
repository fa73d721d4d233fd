// The fake's random numbers: scripted values first, then the generator of
// the real platforms, seeded from the machine's time of day.
#include "platform/generator.h"
#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

void SeedRandom() {
    Log(Op::SeedRandom, "");
    M().generator = M().timeOfDay;
}

uint16_t RandomBelow(uint16_t n) {
    size_t request = Log(Op::RandomBelow, "", "", 0, n);
    uint16_t value = M().randomsUsed < M().randoms.size()
                         ? static_cast<uint16_t>(M().randoms[M().randomsUsed++] % n)
                         : NextBelow(&M().generator, n);
    Result(request, value);
    return value;
}
