// The named limits that the documents quote, one "kName value" a line, as
// the program is compiled with them; scripts/doc_figures.py reads them
// from here rather than from the header's text.
#include <cstdio>

#include "platform/limits.h"

int main() {
    struct Named {
        const char* name;
        long long value;
    };
    const Named Constants[] = {
        {"kArchiveTailMax", kArchiveTailMax}, {"kDosProgramGoal", kDosProgramGoal},
        {"kDosProgramLimit", kDosProgramLimit}, {"kHeaderSize", kHeaderSize},
        {"kReleaseLimit", kReleaseLimit},     {"kSpaceMargin", kSpaceMargin},
        {"kStackSize", kStackSize},
    };
    for (const Named& constant : Constants) std::printf("%s %lld\n", constant.name, constant.value);
    return 0;
}
