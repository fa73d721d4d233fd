// Text building without a library: copying, appending and the two number
// formats the installer shows (a decimal integer, a percentage to one decimal).
#ifndef ZV_INSTALLER_TEXT_H
#define ZV_INSTALLER_TEXT_H

#include <stdint.h>

int16_t TextLength(const char* text);
// Each Append writes at end, terminates, and returns the new end; the caller
// owns a buffer large enough for what it appends.
char* AppendText(char* end, const char* text);
char* AppendDecimal(char* end, int32_t value);
// done * 100 / total, rounded half away from zero to one decimal, at least
// three characters wide ("0.0" to "100.0"); needs 0 <= done <= total, total > 0.
char* AppendPercent(char* end, int32_t done, int32_t total);
bool InSet(const char* set, char c);

#endif
