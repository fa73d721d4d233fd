// What the fixture's faults are planted in: a sum whose loop a fault can
// make endless, and a limit that a fault cannot change and still build.
#include "sum.h"

const int kLimit = 3;
static_assert(kLimit * 2 == 6, "the limit");

int SumDown(int n) {
    int total = 0;
    while (n > 0) {
        total += n;
        n -= 1;
    }
    return total;
}
