// The named limits and the release stamp that the documents quote, one
// "name value" a line, as the program is compiled with them;
// scripts/doc_figures.py reads them from here rather than from the
// sources' text.
#include <cstdio>

#include "installer/release_format.h"
#include "messages/messages.h"
#include "platform/sizes.h"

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
        {"ReleaseStamp.year", ReleaseStamp.year},     {"ReleaseStamp.month", ReleaseStamp.month},
        {"ReleaseStamp.day", ReleaseStamp.day},       {"ReleaseStamp.hour", ReleaseStamp.hour},
        {"ReleaseStamp.minute", ReleaseStamp.minute},
    };
    for (const Named& constant : Constants) std::printf("%s %lld\n", constant.name, constant.value);
    return 0;
}
