// What zv-release tells its user: lines on standard output, the one error
// line on standard error, and paths shown so that a message stays one line.
// Standard output is checked to the end: a write, flush or close that
// fails is a failure of the command, as GNU tools treat it.
#ifndef ZV_TOOLS_RELEASE_REPORT_H
#define ZV_TOOLS_RELEASE_REPORT_H

#include <string>

// Writes text to standard output as it is; a failure is remembered.
void Say(const std::string& text);

// "zv-release: LINE" on standard error, after what stdout holds so far.
void Complain(const std::string& line);

// Flushes and closes standard output. Empty when everything written
// reached it, otherwise the reason of the first failure.
std::string CloseStandardOutput();

// A path as messages show it: as it is, unless it holds a control
// character (a byte below 0x20, or 0x7F). Then it is quoted for the shell,
// as coreutils quotes names: in single quotes, each run of control
// characters as $'...' with \n, \t and the like or three octal digits,
// and a single quote as '\''. So "a<newline>b" shows as 'a'$'\n''b'.
std::string ShowPath(const std::string& path);

// A member's file in a directory: the directory by ShowPath, the last
// name as ShowName shows member names (0xFF as <FF>).
std::string ShowFile(const std::string& path);

#endif
