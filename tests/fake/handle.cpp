// The fake's handle layer: open files with positions over the in-memory
// directory, with DOS's refusals (read-only and directory entries) and its
// limit on open handles.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "tests/fake/internal.h"

using namespace fake;

// Opens, reads, writes, closes and deletes files of the in-memory directory through a table of
// handles, where each entry shares its File and keeps its own position. A request is logged first,
// then the operation asks FaultFor, which also counts the call, and only then touches the table,
// the file or the directory. OpenHandle and CreateHandle share the checks in Failure before
// NewHandle adds an entry.
static const size_t kHandleLimit = 15;  // DOS's 20 per program, less the five standard ones

static OpenFile* Opened(Handle handle) {
    auto found = M().handles.find(handle);
    return found == M().handles.end() ? nullptr : &found->second;
}

// Searches by File pointer, since a handle keeps no key. Once the entry is deleted this gives "",
// and only faults without a name still match the handle.
static std::string KeyOf(Handle handle) {
    OpenFile* open = Opened(handle);
    if (open == nullptr) return "";
    for (const auto& entry : M().files)
        if (entry.second == open->file) return entry.first;
    return "";
}

// Failure keeps the table below its limit, so the search ends by 19. With 5, 6 and 7 open and 6
// closed again, the next handle is 6.
static Handle NewHandle(const std::shared_ptr<File>& file) {
    // DOS hands out the lowest free handle.
    Handle handle = 5;
    while (M().handles.count(handle) != 0) ++handle;
    M().handles[handle] = OpenFile{file, 0};
    return handle;
}

// Why DOS would refuse to open or create this file, or 0 when it would not.
static Handle Failure(Op op, const std::string& key) {
    if (const Fault* fault = FaultFor(op, key)) return static_cast<Handle>(fault->value);
    if (key.empty() || !DirectoryKnown(DirectoryOf(key))) return kPathNotFound;
    if (M().handles.size() >= kHandleLimit) return kTooManyOpenFiles;
    auto found = M().files.find(key);
    if (found == M().files.end()) return op == Op::OpenHandle ? kFileNotFound : 0;
    // Access code 42h asks for writing, which a read-only file refuses.
    if ((found->second->attributes & (kAttributeDirectory | kAttributeReadOnly)) != 0) return kAccessDenied;
    return 0;
}

Handle OpenHandle(const char* name) {
    std::string key = Key(name);
    size_t request = Log(Op::OpenHandle, name);
    Handle result = Failure(Op::OpenHandle, key);
    if (result == 0) result = NewHandle(M().files[key]);
    Result(request, result);
    return result;
}

Handle CreateHandle(const char* name) {
    std::string key = Key(name);
    size_t request = Log(Op::CreateHandle, name);
    Handle result = Failure(Op::CreateHandle, key);
    if (result == 0) {
        std::shared_ptr<File>& file = M().files[key];
        if (!file) {
            file = std::make_shared<File>();
            file->name = BaseName(name);
        }
        file->data.clear();
        file->attributes = kAttributeArchive;
        file->date = kWrittenDate;
        file->time = kWrittenTime;
        file->listedSize = -1;
        file->mtime = M().clock++;
        result = NewHandle(file);
    }
    Result(request, result);
    return result;
}

void CloseHandle(Handle handle) {
    Log(Op::CloseHandle, KeyOf(handle), "", handle);
    // A failed close leaves the entry in the table, where it still counts towards kHandleLimit.
    if (FaultFor(Op::CloseHandle, KeyOf(handle)) != nullptr) return;
    M().handles.erase(handle);
}

void SeekHandle(Handle handle, int32_t offset) {
    Log(Op::SeekHandle, KeyOf(handle), "", handle, offset);
    OpenFile* open = Opened(handle);
    if (open == nullptr || FaultFor(Op::SeekHandle, KeyOf(handle)) != nullptr) return;
    // The offset is kept unchecked; ReadHandle and WriteHandle deal with positions before the
    // start or past the end.
    open->position = offset;
}

// How many bytes a read or write really moves: what a fault says, else all.
static int32_t Moved(Op op, Handle handle, int32_t count) {
    const Fault* fault = FaultFor(op, KeyOf(handle));
    if (fault == nullptr) return count;
    if (fault->value == kHalf) return count / 2;
    return std::min<int32_t>(fault->value, count);
}

// A read of count bytes into buffer, logged as op; the count that came.
static int32_t Read(Op op, Handle handle, int32_t count, void* buffer) {
    size_t request = Log(op, KeyOf(handle), "", handle, count);
    OpenFile* open = Opened(handle);
    if (open == nullptr || count < 0) {
        Result(request, 0);
        return 0;
    }
    int32_t moved = Moved(op, handle, count);
    if (moved >= 0) {
        int64_t left = static_cast<int64_t>(open->file->data.size()) - open->position;
        if (open->position < 0 || left < 0) left = 0;
        moved = static_cast<int32_t>(std::min<int64_t>(moved, left));
        if (moved > 0) std::memcpy(buffer, open->file->data.data() + open->position, moved);
        open->position += moved;
    }
    Result(request, moved);
    return moved;
}

int16_t ReadHandle(Handle handle, int16_t count, void* buffer) {
    return static_cast<int16_t>(Read(Op::ReadHandle, handle, count, buffer));
}

// As on the host: the piece lands in a buffer of the platform's own, so a
// core that looked in its own buffer instead would find nothing there.
const uint8_t* ReadPiece(Handle handle, int32_t count, uint8_t*) {
    static uint8_t piece[kCheckPiece];
    if (count > kCheckPiece) {  // more than any platform reads at once
        Result(Log(Op::ReadPiece, KeyOf(handle), "", handle, count), 0);
        return nullptr;
    }
    return Read(Op::ReadPiece, handle, count, piece) == count ? piece : nullptr;
}

int16_t WriteHandle(Handle handle, int16_t count, const void* buffer) {
    size_t request = Log(Op::WriteHandle, KeyOf(handle), "", handle, count);
    OpenFile* open = Opened(handle);
    if (open == nullptr || count < 0 || open->position < 0) {
        Result(request, 0);
        return 0;
    }
    int32_t moved = Moved(Op::WriteHandle, handle, count);
    if (moved >= 0) {
        Bytes& data = open->file->data;
        // As on DOS, a write of nothing sets the file's length to the position.
        if (count == 0) data.resize(open->position);
        // Growing fills a gap with zeros: 4 bytes written at position 15 of a 10-byte file make it
        // 19 long.
        if (data.size() < static_cast<size_t>(open->position) + moved)
            data.resize(open->position + moved);
        if (moved > 0) std::memcpy(data.data() + open->position, buffer, moved);
        open->position += moved;
        open->file->date = kWrittenDate;
        open->file->time = kWrittenTime;
        open->file->mtime = M().clock++;
    }
    Result(request, moved);
    return static_cast<int16_t>(moved);
}

void DeleteQuietly(const char* name) {
    std::string key = Key(name);
    size_t request = Log(Op::DeleteQuietly, name);
    auto found = M().files.find(key);
    bool deleted = false;
    if (FaultFor(Op::DeleteQuietly, key) == nullptr && found != M().files.end() &&
        (found->second->attributes & (kAttributeDirectory | kAttributeReadOnly)) == 0) {
        M().files.erase(found);
        deleted = true;
    }
    Result(request, deleted);
}
