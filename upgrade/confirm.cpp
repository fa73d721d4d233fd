// Nothing of the old installation goes before the user has said yes a last
// time, after seeing what the backups did.
#include "upgrade/confirm.h"

#include "messages/messages.h"
#include "messages/text.h"
#include "platform/platform.h"
#include "upgrade/ask.h"

void ConfirmUpgrade() {
    char answer = AskUntil(WriteText, TextLastChance, AnswersYesNo);
    if (answer == 0 || InSet(AnswersNo, answer)) {
        WriteLine(TextUnchanged);
        ExitProgram(kExitRefused);
    }
}

// The archives may hold the only copy of what goes now: they reach the
// disk first, so that a power cut can cost the new installation but never
// the old one.
void RemoveOldProgramFiles() {
    FlushBuffers();
    for (int16_t i = 0; i < kOldProgramFileCount; ++i) DeleteQuietly(OldProgramFiles[i]);
}
