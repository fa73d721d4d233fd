// Standard output and error of zv-release for the fuzz target, which runs
// the commands in process: kept in memory, looked at after each command.
#ifndef ZV_TESTS_ROBUSTNESS_FUZZ_FUZZ_STREAMS_H
#define ZV_TESTS_ROBUSTNESS_FUZZ_FUZZ_STREAMS_H

#include <string>
#include <vector>

namespace fuzz {

void ClearStreams();
const std::string& Said();                      // what went to standard output
const std::vector<std::string>& Complaints();   // the lines for standard error

}  // namespace fuzz

#endif
