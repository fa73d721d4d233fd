// Runs a piece of the platform in a forked child, with its standard input
// and output redirected, so that console state and signal handling start
// fresh each time and cannot leak into the test process.
#ifndef ZV_TESTS_POSIX_CHILD_H
#define ZV_TESTS_POSIX_CHILD_H

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run.h"

enum class Source { Pipe, File };
const char* SourceName(Source source);

// exitCode: the child's exit code, or 128 + signal; output: every byte it
// wrote to fd 1.
using support::Outcome;

// fd 0 delivers input (from a pipe or a file), fd 1 is a pipe back to us.
// The body ends the child with exit code 0 unless it exits itself.
Outcome RunInChild(const std::function<void()>& body, const std::string& input = "",
                   Source source = Source::Pipe);

// As RunInChild, but fd 1 is a raw pseudo-terminal.
Outcome RunOnTerminal(const std::function<void()>& body);

// A conversation: fd 0 and fd 1 are both pipes; for each step, waits until
// the child has written exactly `expect` more bytes (or times out after
// some seconds, which counts as a failure to show the text), then sends
// `answer`. Returns everything read, step by step, or "<timeout>".
struct Step {
    std::string expect;
    std::string answer;
};
std::string Converse(const std::function<void()>& body, const std::vector<Step>& steps);

// Writes all bytes to fd, as the child bodies report their findings.
void Put(int fd, const std::string& bytes);

#endif
