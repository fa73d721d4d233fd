// The backup phase trusts no child program: after each run it only looks
// at the file that run should have left (a whole archive, for PKZIP), and
// asks when it is missing. It removes nothing: an earlier archive is kept
// under a name of its own.
#include "upgrade/backup.h"

#include "messages/messages.h"
#include "messages/text.h"
#include "platform/platform.h"
#include "upgrade/archive.h"
#include "upgrade/ask.h"

// COMSPEC is looked up anew for every run; without one no child runs and
// the search that follows reports the missing file.
static void RunInterpreter(const char* commandLine) {
    char comspec[kEnvValueMax + 1];
    GetEnvVar(TextComspec, comspec);
    if (comspec[0] != 0) RunProgram(comspec, commandLine);
}

static bool Exists(const char* name) {
    int32_t size;
    return FindFile(name, &size);
}

void AskAbortOrContinue(const char* problem) {
    WriteLine("");
    char prompt[kBuiltLineMax + 1];
    char* const end = prompt + sizeof prompt;
    char* at = AppendText(prompt, end, TextProblemBefore);
    at = AppendText(at, end, problem);
    AppendText(at, end, TextProblemAfter);
    char answer = AskUntil(WriteLine, prompt, AnswersAbortContinue);
    WriteLine("");
    if (answer == 0 || InSet(AnswersAbort, answer)) {
        WriteLine(TextAborted);
        ExitProgram(kExitRefused);
    }
    WriteLine(TextContinuing);
    WriteLine("");
}

static_assert(kKeptArchiveMax <= 99, "kept names have two digits");

// PKZIP would update an archive it finds, and an earlier one may hold the
// only copy of files that its upgrade removed, so each file of that name
// (hidden, system and read-only ones too, and on POSIX every spelling of
// the name) moves to the next free name of STEM.Z01 to STEM.Z99 until the
// name is free. The rename decides what is free: it never replaces an
// entry of any kind, hidden files and directories included, so a name it
// refuses is passed over. False when a file of the name stays in PKZIP's
// way.
static bool KeepEarlierArchives(const char* archiveName) {
    char kept[kNameMax + 1];
    char* at = kept;
    for (const char* c = archiveName; *c != 0 && *c != '.' && at < kept + kNameMax - 4; ++c) *at++ = *c;
    *at++ = '.';
    *at++ = 'Z';
    at[2] = 0;
    int16_t n = 0;
    while (FindAnyFile(archiveName)) {
        do {
            if (++n > kKeptArchiveMax) return false;
            at[0] = static_cast<char>('0' + n / 10);
            at[1] = static_cast<char>('0' + n % 10);
        } while (!RenameFile(archiveName, kept));
    }
    return true;
}

void ArchiveFiles(const char* archiveName, const char* fileSpecs) {
    if (KeepEarlierArchives(archiveName)) {
        char command[kCommandMax + 1];
        char* const end = command + sizeof command;
        char* at = AppendText(command, end, TextArchiverCommand);
        at = AppendText(at, end, archiveName);
        at = AppendText(at, end, " ");
        AppendText(at, end, fileSpecs);
        RunInterpreter(command);
        if (CheckArchive(archiveName) == ArchiveWhole) return;
    }
    char problem[kBuiltLineMax + 1];
    char* at = AppendText(problem, problem + sizeof problem, TextCreate);
    AppendText(at, problem + sizeof problem, archiveName);
    AskAbortOrContinue(problem);
}

void RunBackupPhase(char level) {
    const char levelText[2] = {level, 0};
    WriteLine("");
    WriteText(TextPhase1Before);
    WriteText(levelText);
    WriteLine(TextPhase1After);
    WriteLine("");

    WriteLine(TextExport);
    RunInterpreter(TextExportCommand);
    if (!Exists(NameExport)) AskAbortOrContinue(TextFindExport);

    for (int16_t i = 0; i < kBackupArchiveCount; ++i) {
        const BackupArchive& archive = BackupArchives[i];
        if (level < archive.level) continue;
        WriteLine(archive.announcement);
        ArchiveFiles(archive.archiveName, archive.fileSpecs);
    }
    WriteLine("");
    WriteLine("");
}
