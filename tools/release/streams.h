// What zv-release tells its user: lines on standard output and the one
// error line on standard error. Standard output is checked to the end: a
// write, flush or close that fails is a failure of the command, as GNU
// tools treat it.
#ifndef ZV_TOOLS_RELEASE_STREAMS_H
#define ZV_TOOLS_RELEASE_STREAMS_H

#include <string>

// Writes text to standard output as it is; a failure is remembered.
void Say(const std::string& text);

// "zv-release: LINE" on standard error, after what stdout holds so far.
void Complain(const std::string& line);

// Flushes and closes standard output. Empty when everything written
// reached it, otherwise the reason of the first failure.
std::string CloseStandardOutput();

#endif
