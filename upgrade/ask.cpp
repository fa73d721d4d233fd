// Answers are judged by their first character alone; an empty or
// unaccepted line brings the same prompt again with nothing in between.
#include "upgrade/ask.h"

#include "messages/text.h"
#include "platform/platform.h"

char AskUntil(PromptWriter write, const char* prompt, const char* accepted) {
    char line[kLineMax + 1];
    for (;;) {
        write(prompt);
        int16_t length = ReadLine(line);
        if (length == kEndOfInput) return 0;
        if (length > 0 && (accepted == nullptr || InSet(accepted, line[0]))) return line[0];
    }
}
