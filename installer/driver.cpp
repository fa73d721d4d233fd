// The main sequence: start-up checks that change nothing on disk, the mode
// dialogue, the backup phase of an upgrade, extraction and finishing.
#include "installer/driver.h"

#include "installer/extract.h"
#include "installer/release.h"
#include "installer/text.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "upgrade/backup.h"
#include "upgrade/mode.h"

static Handle ReleaseHandle;
static int32_t ReleaseSize;
// Wider than the sizes it adds up, so that nine large files cannot wrap it.
static int64_t ReplacedFilesTotal;

[[noreturn]] static void Refuse(const char* message) {
    WriteLine(message);
    ExitProgram(ExitRefused);
}

void SumExistingSize(const char* name) {
    int32_t size;
    if (FindFile(name, &size)) ReplacedFilesTotal += size;
}

// Division that truncates towards zero, as the 32-bit signed division of
// the figure does, without a 64-bit divide.
static int32_t KilobytesOf(int64_t bytes) {
    return bytes < 0 ? -static_cast<int32_t>((-bytes) >> 10) : static_cast<int32_t>(bytes >> 10);
}

// Near 2 GiB of free space the 32-bit sums would overflow and refuse a
// roomy drive, so they are taken at 64 bits.
void CheckFreeSpace() {
    int64_t required = static_cast<int64_t>(ReleaseSize) + kSpaceMargin;
    int64_t available = FreeSpace() + ReplacedFilesTotal;
    if (required <= available) return;
    int64_t availableNow = FreeSpace() + ReplacedFilesTotal;
    char line[64];
    char* end = AppendText(line, TextSpaceBefore);
    end = AppendDecimal(end, KilobytesOf(required) - KilobytesOf(availableNow));
    AppendText(end, TextSpaceAfter);
    Refuse(line);
}

static void MigrateNodelist() {
    int32_t size;
    if (!FindFile(NameNodelist, &size)) return;
    if (FindFile(NameNodelistNew, &size)) {
        WriteLine(TextNodelistDelete);
        return;
    }
    WriteLine(RenameFile(NameNodelist, NameNodelistNew) ? TextNodelistRenamed
                                                        : TextNodelistNotRenamed);
}

void RunInstaller() {
    if (ArgumentCount() != 0) Refuse(TextNoParameters);

    // The open is tested only after the sizes are taken.
    char path[kPathMax + 1];
    ProgramPath(path);
    ReleaseHandle = OpenHandle(path);
    ReplacedFilesTotal = 0;
    for (int16_t i = 0; i < ReplacedFileCount; ++i) SumExistingSize(ReplacedFiles[i]);
    int32_t listed;
    ReleaseSize = FindFile(path, &listed) ? listed : -1;

    if (ReleaseHandle < 0) Refuse(TextUnableToOpen);
    if (ReadHandle(ReleaseHandle, kHeaderSize, ReleaseHeader) != kHeaderSize)
        Refuse(TextReleaseEmpty);
    UnscrambleTable();
    if (!ReleaseIsValid(ReleaseSize)) Refuse(TextReleaseInvalid);
    CheckFreeSpace();

    char level = ChooseBackupLevel();
    if (level > '0') RunBackupPhase(level);
    WriteLine("");

    bool whole = true;
    for (int16_t n = 1; n <= kMemberCount; ++n)
        if (!ExtractFile(ReleaseHandle, n)) whole = false;

    // With a member missing, the release file and the files it would
    // replace stay where they are for a second run.
    if (!whole) {
        CloseHandle(ReleaseHandle);
        WriteLine("");
        Refuse(TextIncomplete);
    }
    MigrateNodelist();
    CloseHandle(ReleaseHandle);
    for (int16_t i = 0; i < ObsoleteFileCount; ++i) DeleteQuietly(ObsoleteFiles[i]);
    WriteLine(TextClosingBlanks);
    WriteLine(TextClosingStart);
    WriteLine("");
    ExitProgram(ExitDone);
}
