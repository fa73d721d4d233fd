// A file written like the core that divides 64-bit numbers: the 16-bit
// build can do that only through a libgcc helper, which it does not link.
#include <stdint.h>

int64_t Quotient(int64_t dividend, int64_t divisor) { return dividend / divisor; }
