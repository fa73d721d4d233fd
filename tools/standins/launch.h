// Starting a program that a DOS-minded search found, and waiting for it.
#ifndef ZV_TOOLS_STANDINS_LAUNCH_H
#define ZV_TOOLS_STANDINS_LAUNCH_H

#include <string>
#include <vector>

namespace standins {

// The interpreter line of a script: the interpreter and at most one
// argument, as the kernel reads a "#!" line.
struct InterpreterLine {
    bool present = false;
    std::string interpreter;
    std::string argument;  // empty when the line names none
};

// Reads the "#!" line at the start of a file. A carriage return before the
// line end is dropped, since DOS-edited scripts carry one.
InterpreterLine ReadInterpreterLine(const std::string& path);

// The argument vector that runs program with args: through its "#!" line
// when it has one, whatever its execute bit, because DOS knows no execute
// bit and the installer creates files without it; directly otherwise.
std::vector<std::string> CommandFor(const std::string& program, const std::vector<std::string>& args);

// Exit status reported for a program that was found but could not be started.
const int kCannotRun = 126;

// Runs argv[0] with argv and waits for it, ignoring the keyboard's interrupt
// and quit signals meanwhile so that they reach the child alone. Gives the
// child's exit status, or 128 plus the signal that ended it. A program that
// cannot be started gets the line "Cannot run " + its path on standard output
// and the status kCannotRun. With outputAsUtf8 the child's standard output
// comes through a pipe and goes on as UTF-8 (for a terminal; see
// terminal.h) as it arrives.
int RunAndWait(const std::vector<std::string>& argv, bool outputAsUtf8 = false);

}  // namespace standins

#endif
