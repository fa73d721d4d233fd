// What the DOS stand-ins need beyond the installer's platform: the words of
// the command tail, a file's date and time, and small text helpers.
#ifndef ZV_TOOLS_DOS_STANDIN_H
#define ZV_TOOLS_DOS_STANDIN_H

#include <stdint.h>

#include "platform/dos/dos.h"

const int16_t kWordMax = 127;  // a word of the command tail, at most

// Word n (from 0) of the command tail into word (kWordMax + 1 bytes);
// false when the tail has fewer words.
bool CommandWord(int16_t n, char* word);

// The date and time words of an open file.
void FileStamp(Handle handle, uint16_t* date, uint16_t* time);

bool SameIgnoringCase(const char* a, const char* b);
char* Append(char* end, const char* text);

#endif
