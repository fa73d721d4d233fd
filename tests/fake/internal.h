// Helpers shared by the fake's operation files: the request log, fault
// lookup and name resolution.
#ifndef ZV_TESTS_FAKE_INTERNAL_H
#define ZV_TESTS_FAKE_INTERNAL_H

#include "tests/fake/fake_platform.h"

namespace fake {

// Appends a request to the log and returns its index, so that the result
// can be filled in once it is known.
size_t Log(Op op, const std::string& name, const std::string& text = "", int32_t handle = 0,
           int32_t amount = 0);
void Result(size_t request, int32_t result);

// The fault that fires for this call of op on the file with this key, if any.
const Fault* FaultFor(Op op, const std::string& key);

std::string BaseName(const std::string& name);
std::string DirectoryOf(const std::string& key);
bool DirectoryKnown(const std::string& directoryKey);
std::string Upper(const std::string& text);

}  // namespace fake

#endif
