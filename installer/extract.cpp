// Member extraction: the release's passes, each written as it came, with a
// progress line that counts down in place and is blanked at the end.
#include "installer/extract.h"

#include "installer/release.h"
#include "messages/messages.h"
#include "messages/text.h"
#include "platform/dos_format.h"

static const char ProgressBlank[] = "                \r";

// One write per pass: remaining, the percentage done, then a carriage
// return so that the next pass overwrites it.
static void WriteProgressLine(int32_t total, int32_t remaining) {
    if (remaining == 0) {
        WriteText(ProgressBlank);
        return;
    }
    char line[kBuiltLineMax + 1];
    char* const end = line + sizeof line;
    char* at = AppendDecimal(line, end, remaining);
    at = AppendText(at, end, "  (");
    at = AppendPercent(at, end, total - remaining, total);
    AppendText(at, end, "%)      \r");
    WriteText(line);
}

bool ExtractFile(Handle release, int16_t n) {
    const char* name = ReleaseManifest[n - 1];
    SeedRandom();
    uint16_t a = RandomBelow(kVerbCount);
    uint16_t b = RandomBelow(kVerbCount);
    WriteText(ExtractionVerbs[(a + b) % kVerbCount]);
    WriteLine(name);

    Handle output = CreateHandle(name);
    SeekHandle(release, MemberOffset(n));
    const int32_t total = MemberLength(n);
    const uint8_t key = MemberKey(n);
    int32_t remaining = total;
    bool whole = output >= 0;
    TransferBuffer buffer;
    do {
        int16_t count = ReadPass(release, &remaining, key, &whole, buffer.bytes());
        int16_t written = WriteHandle(output, count, buffer.bytes());
        if (written != count) whole = false;
        WriteProgressLine(total, remaining);
    } while (remaining != 0);
    CloseHandle(output);
    StampFile(name, DosDate(ReleaseStamp.year, ReleaseStamp.month, ReleaseStamp.day),
              DosTime(ReleaseStamp.hour, ReleaseStamp.minute, ReleaseStamp.second));

    if (!whole) {
        char line[kBuiltLineMax + 1];
        char* at = AppendText(line, line + sizeof line, TextUnableToWrite);
        AppendText(at, line + sizeof line, name);
        WriteLine(line);
    }
    return whole;
}
