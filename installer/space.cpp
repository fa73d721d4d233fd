// The free-space check, made at start-up and again once an upgrade's
// backups take room of their own.
#include "installer/space.h"

#include "messages/messages.h"
#include "messages/text.h"
#include "platform/platform.h"

void SumExistingSize(SpaceNeed* need, const char* name) {
    int32_t size;
    if (FindFile(name, &size)) need->replacedTotal += size;
}

// Division that truncates towards zero, as the 32-bit signed division of
// the figure does, without a 64-bit divide.
static int32_t KilobytesOf(int64_t bytes) {
    return bytes < 0 ? -static_cast<int32_t>((-bytes) >> 10) : static_cast<int32_t>(bytes >> 10);
}

// Near 2 GiB of free space the 32-bit sums would overflow and refuse a
// roomy drive, so they are taken at 64 bits; the replaced total is wider
// than the sizes it adds up for the same reason.
void CheckFreeSpace(const SpaceNeed& need) {
    int64_t required = static_cast<int64_t>(need.releaseSize) + kSpaceMargin;
    int64_t available = FreeSpace() + need.replacedTotal;
    if (required <= available) return;
    int64_t availableNow = FreeSpace() + need.replacedTotal;
    char line[kBuiltLineMax + 1];
    char* const end = line + sizeof line;
    char* at = AppendText(line, end, TextSpaceBefore);
    at = AppendDecimal(at, end, KilobytesOf(required) - KilobytesOf(availableNow));
    AppendText(at, end, TextSpaceAfter);
    WriteLine(line);
    ExitProgram(kExitRefused);
}
