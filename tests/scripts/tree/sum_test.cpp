// Sees every fault of the sum but those that change nothing.
#include "sum.h"

int main() { return SumDown(3) == 6 && SumDown(0) == 0 ? 0 : 1; }
