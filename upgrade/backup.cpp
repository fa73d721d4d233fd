// The backup phase trusts no child program: after each run it only looks
// at the file that run should have left (a whole archive, for PKZIP), and
// asks when it is missing.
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

void ArchiveFiles(const char* archiveName, const char* fileSpecs) {
    DeleteQuietly(archiveName);
    char command[kCommandMax + 1];
    char* const end = command + sizeof command;
    char* at = AppendText(command, end, TextArchiverCommand);
    at = AppendText(at, end, archiveName);
    at = AppendText(at, end, " ");
    AppendText(at, end, fileSpecs);
    RunInterpreter(command);
    if (!ArchiveIsWhole(archiveName)) {
        char problem[kBuiltLineMax + 1];
        at = AppendText(problem, problem + sizeof problem, TextCreate);
        AppendText(at, problem + sizeof problem, archiveName);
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

    for (int16_t i = 0; i < kBackupArchiveCount; ++i) {
        const BackupArchive& archive = BackupArchives[i];
        if (level < archive.level) continue;
        WriteLine(archive.announcement);
        ArchiveFiles(archive.archiveName, archive.fileSpecs);
    }
    WriteLine("");
    WriteLine("");
}
