// The fake's directory services: search, free space, rename, stamping and
// the flush, with DOS's attribute rules.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

static std::shared_ptr<File> Entry(const std::string& key) {
    auto found = M().files.find(key);
    return found == M().files.end() ? nullptr : found->second;
}

// The search attribute 20h finds ordinary files, read-only ones included.
bool FindFile(const char* name, int32_t* size) {
    std::string key = Key(name);
    size_t request = Log(Op::FindFile, name);
    std::shared_ptr<File> file = Entry(key);
    bool found = FaultFor(Op::FindFile, key) == nullptr && file &&
                 (file->attributes & (kAttributeHidden | kAttributeSystem | kAttributeDirectory)) == 0;
    if (found) {
        int64_t listed = file->listedSize >= 0 ? file->listedSize
                                               : static_cast<int64_t>(file->data.size());
        M().lastFoundSize = static_cast<int32_t>(std::min<int64_t>(listed, INT32_MAX));
    }
    *size = M().lastFoundSize;
    M().log[request].amount = found ? *size : 0;
    Result(request, found);
    return found;
}

bool FindAnyFile(const char* name) {
    std::string key = Key(name);
    size_t request = Log(Op::FindAnyFile, name);
    std::shared_ptr<File> file = Entry(key);
    bool found = FaultFor(Op::FindAnyFile, key) == nullptr && file && (file->attributes & kAttributeDirectory) == 0;
    Result(request, found);
    return found;
}

int32_t FreeSpace() {
    size_t request = Log(Op::FreeSpace, "");
    const std::vector<int32_t>& readings = M().freeSpace;
    size_t index = std::min(M().freeSpaceReads, readings.size() - 1);
    ++M().freeSpaceReads;
    Result(request, readings[index]);
    return readings[index];
}

// DOS never renames over an existing entry.
bool RenameFile(const char* from, const char* to) {
    std::string source = Key(from);
    std::string target = Key(to);
    size_t request = Log(Op::RenameFile, from, to);
    std::shared_ptr<File> file = Entry(source);
    bool renamed = FaultFor(Op::RenameFile, source) == nullptr && file &&
                   (file->attributes & kAttributeDirectory) == 0 && !Entry(target) &&
                   DirectoryKnown(DirectoryOf(target));
    if (renamed) {
        M().files.erase(source);
        file->name = BaseName(to);
        M().files[target] = file;
    }
    Result(request, renamed);
    return renamed;
}

// The file is opened for writing to be stamped, so a read-only one keeps
// its date and time.
void StampFile(const char* name, uint16_t date, uint16_t time) {
    std::string key = Key(name);
    size_t request = Log(Op::StampFile, name, "", date, time);
    std::shared_ptr<File> file = Entry(key);
    bool stamped = FaultFor(Op::StampFile, key) == nullptr && file &&
                   (file->attributes & (kAttributeDirectory | kAttributeReadOnly)) == 0;
    if (stamped) {
        file->date = date;
        file->time = time;
    }
    Result(request, stamped);
}

// Only logged: the fake's files are never lost, so a test reads from the
// log where the flush came.
void FlushBuffers() { Log(Op::FlushBuffers, ""); }
