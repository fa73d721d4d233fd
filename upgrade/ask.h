// The question loop shared by every prompt of the dialogue.
#ifndef ZV_UPGRADE_ASK_H
#define ZV_UPGRADE_ASK_H

typedef void (*PromptWriter)(const char* text);

// Writes the prompt and reads answers until one is non-empty and, when
// accepted is given, starts with one of its characters. Returns that first
// character, or 0 when input has ended: no question loops on end of input.
char AskUntil(PromptWriter write, const char* prompt, const char* accepted);

#endif
