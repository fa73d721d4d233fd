// The whole run in order: start-up checks that change nothing on disk, the
// banner and the mode dialogue, an upgrade's backups with the second
// free-space check and the last confirmation, extraction and finishing.
#include "installer/check.h"
#include "installer/extract.h"
#include "installer/release.h"
#include "installer/space.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "upgrade/backup.h"
#include "upgrade/confirm.h"
#include "upgrade/mode.h"

[[noreturn]] static void Refuse(const char* message) {
    WriteLine(message);
    ExitProgram(kExitRefused);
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
    const Handle release = OpenHandle(path);
    const SpaceNeed need = MeasureSpaceNeed(path);

    if (release < 0) Refuse(TextUnableToOpen);
    if (ReadHandle(release, kHeaderSize, ReleaseHeader) != kHeaderSize) Refuse(TextReleaseEmpty);
    UnscrambleTable();
    // A damaged release is refused here, before the banner and before
    // anything on disk changes.
    if (!ReleaseIsValid(need.releaseSize) || !ReleaseMatchesRecord(release)) Refuse(TextReleaseInvalid);
    CheckFreeSpace(need);

    WriteLine(TextBanner);
    const char level = ChooseBackupLevel();
    if (level > '0') {
        RunBackupPhase(level);
        // The old files are all still there; only the free space has moved.
        CheckFreeSpace(need);
        ConfirmUpgrade();
        RemoveOldProgramFiles();
        WriteLine("");
        WriteLine(TextPhase2);
    }
    WriteLine("");

    bool whole = true;
    for (int16_t n = 1; n <= kMemberCount; ++n)
        if (!ExtractFile(release, n)) whole = false;

    // With a member missing, the release file and the files it would
    // replace stay where they are for a second run.
    if (!whole) {
        CloseHandle(release);
        WriteLine("");
        Refuse(TextIncomplete);
    }
    MigrateNodelist();
    CloseHandle(release);
    for (int16_t i = 0; i < kObsoleteFileCount; ++i) DeleteQuietly(ObsoleteFiles[i]);
    WriteLine(TextClosingBlanks);
    WriteLine(TextClosingStart);
    WriteLine("");
    ExitProgram(kExitDone);
}
