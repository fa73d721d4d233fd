// The stand-in tests' programs and DOS attributes.
#include "harness.h"

#include <sys/xattr.h>

namespace standins_test {

const std::string ZvCommand = ZV_COMMAND;
const std::string DosBin = ZV_DOSBIN;
const std::string ZvScript = ZV_SCRIPT;

bool ScratchDir::setDosAttributes(const std::string& name, const std::string& value) const {
    // Flags of 0 create the attribute or replace one already there, and the stored value carries
    // no terminating NUL.
    return setxattr(file(name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

// DosBin comes first so its pkzip is found first.
std::string DosPath() { return DosBin + ":/usr/bin:/bin"; }

}  // namespace standins_test
