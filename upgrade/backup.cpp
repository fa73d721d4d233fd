// The backup phase trusts no child program: after each run it only looks
// for the file that run should have left, and asks when it is missing.
#include "upgrade/backup.h"

#include "installer/driver.h"
#include "installer/text.h"
#include "messages/messages.h"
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
    char prompt[kNameMax + 80];
    char* end = AppendText(prompt, TextProblemBefore);
    AppendText(AppendText(end, problem), TextProblemAfter);
    char answer = AskUntil(WriteLine, prompt, AnswersAbortContinue);
    WriteLine("");
    if (answer == 0 || InSet(AnswersAbort, answer)) {
        WriteLine(TextAborted);
        ExitProgram(ExitRefused);
    }
    WriteLine(TextContinuing);
    WriteLine("");
}

void ArchiveFiles(const char* archiveName, const char* fileSpecs) {
    DeleteQuietly(archiveName);
    char command[kCommandMax + 1];
    char* end = AppendText(command, TextArchiverCommand);
    end = AppendText(end, archiveName);
    end = AppendText(end, " ");
    AppendText(end, fileSpecs);
    RunInterpreter(command);
    if (!ArchiveIsWhole(archiveName)) {
        char problem[kNameMax + 8];
        AppendText(AppendText(problem, TextCreate), archiveName);
        AskAbortOrContinue(problem);
    }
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

    for (int16_t i = 0; i < BackupArchiveCount; ++i) {
        const BackupArchive& archive = BackupArchives[i];
        if (level < archive.level) continue;
        WriteLine(archive.announcement);
        ArchiveFiles(archive.archiveName, archive.fileSpecs);
    }
    WriteLine("");
    WriteLine("");
    CheckFreeSpace();

    char answer = AskUntil(WriteText, TextLastChance, AnswersYesNo);
    if (answer == 0 || InSet(AnswersNo, answer)) {
        WriteLine(TextUnchanged);
        ExitProgram(ExitRefused);
    }
    for (int16_t i = 0; i < OldProgramFileCount; ++i) DeleteQuietly(OldProgramFiles[i]);
    WriteLine("");
    WriteLine(TextPhase2);
}
