// The streams of report.h, linked in place of tools/release/streams.cpp.
#include "fuzz_streams.h"

#include "tools/release/report.h"

namespace {

std::string said;
std::vector<std::string> complaints;

}  // namespace

void Say(const std::string& text) { said += text; }
void Complain(const std::string& line) { complaints.push_back(line); }
std::string CloseStandardOutput() { return ""; }

namespace fuzz {

void ClearStreams() {
    said.clear();
    complaints.clear();
}
const std::string& Said() { return said; }
const std::vector<std::string>& Complaints() { return complaints; }

}  // namespace fuzz
