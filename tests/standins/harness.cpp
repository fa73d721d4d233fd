// The stand-in tests' programs and DOS attributes.
#include "harness.h"

#include <sys/xattr.h>

namespace standins_test {

const std::string kZvCommand = ZV_COMMAND;
const std::string kDosBin = ZV_DOSBIN;
const std::string kZvScript = ZV_SCRIPT;

bool ScratchDir::setDosAttributes(const std::string& name, const std::string& value) const {
    return setxattr(file(name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

std::string DosPath() { return kDosBin + ":/usr/bin:/bin"; }

}  // namespace standins_test
