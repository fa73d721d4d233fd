// The free-space check, made at start-up and again once an upgrade's
// backups take room of their own.
#include "installer/space.h"

#include "messages/messages.h"
#include "messages/text.h"
#include "platform/platform.h"

SpaceNeed MeasureSpaceNeed(const char* releasePath) {
    SpaceNeed need = {-1, 0};
    int32_t size;
    for (int16_t i = 0; i < kReplacedFileCount; ++i)
        if (FindFile(ReplacedFiles[i], &size)) need.replacedTotal += size;
    if (FindFile(releasePath, &size)) need.releaseSize = size;
    return need;
}

// Near 2 GiB of free space the 32-bit sums would overflow and refuse a
// roomy drive, so they are taken at 64 bits; the replaced total is wider
// than the sizes it adds up for the same reason.
SpaceSums SumSpace(const SpaceNeed& need) {
    SpaceSums sums;
    sums.required = static_cast<int64_t>(need.releaseSize) + kSpaceMargin;
    sums.available = FreeSpace() + need.replacedTotal;
    return sums;
}

// Division that truncates towards zero, as the 32-bit signed division of
// the figure does, without a 64-bit divide.
static int32_t KilobytesOf(int64_t bytes) {
    return bytes < 0 ? -static_cast<int32_t>((-bytes) >> 10) : static_cast<int32_t>(bytes >> 10);
}

// The figure takes the free space from a reading of its own.
void CheckFreeSpace(const SpaceNeed& need) {
    const SpaceSums sums = SumSpace(need);
    if (sums.required <= sums.available) return;
    const SpaceSums now = SumSpace(need);
    char line[kBuiltLineMax + 1];
    char* const end = line + sizeof line;
    char* at = AppendText(line, end, TextSpaceBefore);
    at = AppendDecimal(at, end, KilobytesOf(sums.required) - KilobytesOf(now.available));
    AppendText(at, end, TextSpaceAfter);
    WriteLine(line);
    ExitProgram(kExitRefused);
}
