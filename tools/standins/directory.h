// Directory lookups done the DOS way on a host file system: finding a
// program for the command interpreter and expanding PKZIP's specifications.
#ifndef ZV_TOOLS_STANDINS_DIRECTORY_H
#define ZV_TOOLS_STANDINS_DIRECTORY_H

#include <string>
#include <vector>

namespace standins {

// The names in a directory, sorted by byte value, without . and ..; empty
// when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& directory);

// The entry of directory that is a regular file named name without regard
// to case: the exact spelling when it exists, else the first in byte order.
// Empty when there is none.
std::string FindIgnoringCase(const std::string& directory, const std::string& name);

// Where the command interpreter finds word: the current directory first,
// then each directory of searchPath (colon-separated, empty entries
// skipped), and in each directory word itself, then word with .COM, .EXE
// and .BAT. A word with a directory part is looked for there only. Gives
// the program's path, or empty text when none is found.
std::string FindCommand(const std::string& word, const std::string& searchPath);

// The ordinary files of directory (not hidden, system or directories, as
// the installer's own searches decide) whose names the DOS specifications
// match, each name once: specification by specification, in byte order
// within one. Each specification that matched nothing is added to
// unmatched when it is given.
std::vector<std::string> ExpandSpecs(const std::string& directory, const std::vector<std::string>& specs,
                                     std::vector<std::string>* unmatched = nullptr);

}  // namespace standins

#endif
