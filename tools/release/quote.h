// How zv-release shows paths and member names in what it says, so that a
// message stays one line whatever bytes a name holds.
#ifndef ZV_TOOLS_RELEASE_QUOTE_H
#define ZV_TOOLS_RELEASE_QUOTE_H

#include <string>

// A path as messages show it: as it is, unless it holds a control
// character (a byte below 0x20, or 0x7F). Then it is quoted for the shell,
// as coreutils quotes names: in single quotes, each run of control
// characters as $'...' with \n, \t and the like or three octal digits,
// and a single quote as '\''. So "a<newline>b" shows as 'a'$'\n''b'.
std::string ShowPath(const std::string& path);

// A name with every byte outside printable ASCII shown as <XX>, so that
// 0xFF cannot pass for a blank.
std::string ShowName(const std::string& name);

// A member's file in a directory: the directory by ShowPath, the last
// name as ShowName shows member names (0xFF as <FF>).
std::string ShowFile(const std::string& path);

// A library's message, or what the user typed, as one line: each newline
// a space, trailing spaces dropped and other control characters in octal.
// CLI11 words a few errors over more than one line, and quotes what the
// user typed as it is.
std::string OneLine(const std::string& text);

#endif
