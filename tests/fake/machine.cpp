// The fake machine's state, its set-up helpers and the harness that runs
// the core until it ends the program.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "tests/fake/internal.h"

namespace fake {

// Holds the one machine behind the fake and the bookkeeping its operations share. An operation
// logs its request, asks whether a fault fires, works on the file map and then fills in the result
// by log index. Files are stored under the upper-case path that Key builds, so a lookup in the map
// has to go through it first. A test resets the machine, sets up files and faults, runs the core
// through RunInFake and reads the log and files back.
static Machine* TheMachine = nullptr;

Machine& M() {
    if (TheMachine == nullptr) TheMachine = new Machine;
    return *TheMachine;
}

// Frees the old machine with its files, log and faults, so references and pointers taken from it
// earlier must not be used afterwards.
void Reset() {
    delete TheMachine;
    TheMachine = new Machine;
}

std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

// DOS compares names without regard to ASCII case; a name without a drive
// or a leading backslash lies in the current directory.
std::string Key(const std::string& name) {
    // An empty name stays empty instead of becoming the current directory plus a backslash; the
    // handle layer answers an empty key with path not found.
    if (name.empty()) return "";
    std::string path = name;
    for (char& c : path)
        if (c == '/') c = '\\';
    // With C:\ZELVANE current, "a/b.txt" becomes C:\ZELVANE\A\B.TXT, while "\x" and "c:x" are only
    // put in upper case and get no drive or directory added.
    bool full = path.find(':') != std::string::npos || path[0] == '\\';
    return Upper(full ? path : M().currentDirectory + "\\" + path);
}

std::string BaseName(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Expects a key, where slashes are already backslashes: C:\ZELVANE\A.TXT gives C:\ZELVANE, and
// C:\A.TXT gives C: without a backslash.
std::string DirectoryOf(const std::string& key) {
    size_t cut = key.find_last_of('\\');
    return cut == std::string::npos ? "" : key.substr(0, cut);
}

bool DirectoryKnown(const std::string& directoryKey) {
    if (directoryKey == Upper(M().currentDirectory)) return true;
    for (const auto& entry : M().files) {
        if (entry.first == directoryKey && (entry.second->attributes & kAttributeDirectory) != 0) return true;
        // A file vouches for the directory it lies in, so tests need no AddDirectory for it;
        // directories further up are not implied.
        if (DirectoryOf(entry.first) == directoryKey) return true;
    }
    return false;
}

File& AddFile(const std::string& name, const Bytes& data, uint8_t attributes) {
    auto file = std::make_shared<File>();
    file->name = BaseName(name);
    file->data = data;
    file->attributes = attributes;
    file->mtime = M().clock++;
    // An existing entry is replaced by a new File, while a handle opened earlier keeps the old one
    // through its shared pointer.
    M().files[Key(name)] = file;
    return *file;
}

File& AddFile(const std::string& name, const std::string& text, uint8_t attributes) {
    return AddFile(name, Bytes(text.begin(), text.end()), attributes);
}

void AddDirectory(const std::string& name) { AddFile(name, Bytes(), kAttributeDirectory); }

File* Find(const std::string& name) {
    auto found = M().files.find(Key(name));
    return found == M().files.end() ? nullptr : found->second.get();
}

bool Exists(const std::string& name) { return Find(name) != nullptr; }

std::string Content(const std::string& name) {
    File* file = Find(name);
    // The marker tells a missing file from an empty one, which gives an empty string.
    return file == nullptr ? "<absent>" : std::string(file->data.begin(), file->data.end());
}

std::vector<std::string> Listing() {
    std::vector<std::string> names;
    std::string here = Upper(M().currentDirectory);
    for (const auto& entry : M().files)
        if (DirectoryOf(entry.first) == here) names.push_back(entry.second->name);
    return names;
}

std::map<std::string, std::tuple<std::string, Bytes, uint8_t, uint16_t, uint16_t, uint64_t>>
Snapshot() {
    std::map<std::string, std::tuple<std::string, Bytes, uint8_t, uint16_t, uint16_t, uint64_t>> all;
    for (const auto& entry : M().files) {
        const File& f = *entry.second;
        // Data is copied, so later writes leave the snapshot alone; mtime makes even a rewrite
        // with the same bytes show up as a difference.
        all[entry.first] = std::make_tuple(f.name, f.data, f.attributes, f.date, f.time, f.mtime);
    }
    return all;
}

void Inject(Op op, int nth, int32_t value, const std::string& name) {
    M().faults.push_back(Fault{op, nth, value, name});
}

// Asking counts as a call, so an operation must ask just once per request.
const Fault* FaultFor(Op op, const std::string& key) {
    const Fault* firing = nullptr;
    for (Fault& fault : M().faults) {
        if (fault.op != op || (!fault.name.empty() && Key(fault.name) != key)) continue;
        // Counting goes on after a fault is chosen. With faults for calls 1 and 2 of the same
        // operation, stopping early would leave the second at 0 after call 1, and it would fire on
        // call 3.
        ++fault.seen;
        if (firing == nullptr && (fault.nth == 0 || fault.seen == fault.nth)) firing = &fault;
    }
    return firing;
}

size_t Log(Op op, const std::string& name, const std::string& text, int32_t handle,
           int32_t amount) {
    Request request;
    request.op = op;
    request.name = name;
    request.text = text;
    request.handle = handle;
    request.amount = amount;
    request.outputAt = M().output.size();
    M().log.push_back(request);
    // An index stays valid when the log grows and moves its elements, which a reference would not.
    return M().log.size() - 1;
}

void Result(size_t request, int32_t result) { M().log[request].result = result; }

std::vector<Request> Requests(Op op) {
    std::vector<Request> found;
    for (const Request& request : M().log)
        if (request.op == op) found.push_back(request);
    return found;
}

std::vector<std::string> Names(Op op) {
    std::vector<std::string> names;
    for (const Request& request : Requests(op)) names.push_back(request.name);
    return names;
}

// Requests are picked by operation alone, whatever their result, so refused and failed ones are
// listed too.
std::vector<Request> Changes() {
    std::vector<Request> found;
    for (const Request& request : M().log)
        switch (request.op) {
        case Op::CreateHandle: case Op::WriteHandle: case Op::DeleteQuietly:
        case Op::RenameFile: case Op::StampFile: case Op::RunProgram:
            found.push_back(request);
            break;
        default:
            break;
        }
    return found;
}

std::string OpName(Op op) {
    // Indexed by the enum's value, so the names must keep the order of Op, and a new operation
    // needs its name at the same place.
    static const char* const names[] = {
        "OpenHandle", "CreateHandle", "CloseHandle", "SeekHandle", "ReadHandle",
        "WriteHandle", "DeleteQuietly", "ArgumentCount", "ProgramPath", "ExitProgram",
        "FindFile", "FreeSpace", "RenameFile", "StampFile", "GetEnvVar", "RunProgram",
        "ReadFirstLine", "SeedRandom", "RandomBelow", "WriteText", "WriteLine", "ReadLine",
        "FlushBuffers", "ReadPiece", "FindAnyFile",
    };
    return names[static_cast<int>(op)];
}

// The core keeps no objects with destructors on its stack, so jumping out
// of it from ExitProgram leaves nothing behind.
int RunInFake(void (*body)()) {
    std::jmp_buf jump;
    M().exitJump = &jump;
    // The direct call gives 0 and goes on to the body; a jump from ExitProgram comes back here
    // with another value. Both ways out clear exitJump, because jump dies with this function.
    if (setjmp(jump) != 0) {
        M().exitJump = nullptr;
        return M().exitCode;
    }
    body();
    M().exitJump = nullptr;
    return kReturned;
}

int RunInstallerInFake() {
    return RunInFake([] { RunInstaller(); });
}

}  // namespace fake
