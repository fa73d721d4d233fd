// New installation or upgrade: ZV.EXE decides, ZELVANE.PRM names the version.
#include "upgrade/mode.h"

#include "messages/messages.h"
#include "messages/text.h"
#include "platform/platform.h"
#include "upgrade/ask.h"

// Does not return, so the code after a call runs only for an accepted answer.
[[noreturn]] static void Decline(const char* message) {
    WriteLine("");
    WriteLine(message);
    ExitProgram(kExitRefused);
}

static char ChooseUpgradeLevel(const char* version) {
    WriteLine("");
    WriteText(TextVersionBefore);
    WriteText(version);
    WriteLine(TextVersionAfter);
    WriteLine("");
    for (int16_t i = 0; i < kMenuLineCount; ++i) WriteLine(MenuLines[i]);
    // Every answer that is not a level cancels, the end of input included.
    char answer = AskUntil(WriteText, TextMenuPrompt, nullptr);
    if (answer == 0 || !InSet(AnswersLevel, answer)) Decline(TextUpgradeCancelled);
    return answer;
}

char ChooseBackupLevel() {
    char version[kLineMax + 1];
    // On any other result the unknown-version text is written from the start of the buffer, so the
    // menu still has something to show.
    if (ReadFirstLine(NameVersionFile, version) != FirstLineRead)
        AppendText(version, version + sizeof version, TextVersionUnknown);

    int32_t size;
    // The program file alone decides: an unreadable version file still leads to the upgrade menu.
    if (FindFile(NameProgram, &size)) return ChooseUpgradeLevel(version);

    WriteLine("");
    char answer = AskUntil(WriteText, TextNewPrompt, AnswersYesNo);
    if (answer == 0) Decline(TextNewCancelled);
    if (InSet(AnswersNo, answer)) Decline(TextRunElsewhere);
    // The character '0' is a valid level, unlike the zero value tested above, which ends the
    // program.
    return '0';
}
