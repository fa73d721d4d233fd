// Text building without a library: bounded appending and the two number
// formats the installer shows (a decimal integer, a percentage to one decimal).
#ifndef ZV_MESSAGES_TEXT_H
#define ZV_MESSAGES_TEXT_H

#include <stdint.h>

#include "platform/sizes.h"

// Each Append writes at `at`, which must lie before `end` (one past the
// buffer's last byte), terminates, and returns the new terminator's place.
// What does not fit is cut: nothing is ever written at or past `end`.
char* AppendText(char* at, char* end, const char* text);
char* AppendDecimal(char* at, char* end, int32_t value);
// done * 100 / total, rounded half away from zero to one decimal, at least
// three characters wide ("0.0" to "100.0"); needs 0 <= done <= total, total > 0.
char* AppendPercent(char* at, char* end, int32_t done, int32_t total);
bool InSet(const char* set, char c);

#endif
