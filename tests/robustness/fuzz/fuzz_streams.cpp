// The streams of tools/release/streams.h, linked in place of streams.cpp.
#include "fuzz_streams.h"

#include "tools/release/streams.h"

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
