// The fake's text files: the first line through the rule of the real
// platforms, over the in-memory directory.
#include <algorithm>

#include "platform/lines.h"
#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

FirstLine ReadFirstLine(const char* name, char* line) {
    std::string key = Key(name);
    size_t request = Log(Op::ReadFirstLine, name);
    line[0] = 0;
    auto found = M().files.find(key);
    FirstLine result;
    if (const Fault* fault = FaultFor(Op::ReadFirstLine, key)) {
        result = static_cast<FirstLine>(fault->value);
    } else if (found == M().files.end() || (found->second->attributes & kAttributeDirectory) != 0) {
        result = FirstLineUnopened;
    } else {
        // The real platforms read at most kLineMax bytes of the file.
        const Bytes& data = found->second->data;
        int16_t count = static_cast<int16_t>(std::min<size_t>(data.size(), kLineMax));
        result = FirstLineOf(reinterpret_cast<const char*>(data.data()), count, line);
    }
    Result(request, result);
    return result;
}
