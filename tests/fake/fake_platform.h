// The fake platform: an in-memory DOS directory, a scripted console, a log
// of every request and per-operation faults, linked in place of the real
// platform so that tests can drive the core and read back what it did.
#ifndef ZV_TESTS_FAKE_FAKE_PLATFORM_H
#define ZV_TESTS_FAKE_FAKE_PLATFORM_H

#include <stdint.h>

#include <csetjmp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dos_format.h"
#include "platform/lines.h"

namespace fake {

typedef std::vector<uint8_t> Bytes;

// Date and time words that files get when the fake writes them, so that a
// stamped file is told apart from one that was only written.
const uint16_t kWrittenDate = DosDate(2025, 1, 1);
const uint16_t kWrittenTime = DosTime(12, 0, 0);

enum class Op {
    OpenHandle, CreateHandle, CloseHandle, SeekHandle, ReadHandle, WriteHandle, DeleteQuietly,
    ArgumentCount, ProgramPath, ExitProgram, FindFile, FreeSpace, RenameFile, StampFile,
    GetEnvVar, RunProgram, ReadFirstLine, SeedRandom, RandomBelow, WriteText, WriteLine, ReadLine,
    FlushBuffers, ReadPiece, FindAnyFile,
};

struct File {
    std::string name;           // as first created; matched without regard to case
    Bytes data;
    uint8_t attributes = kAttributeArchive;
    uint16_t date = kWrittenDate;
    uint16_t time = kWrittenTime;
    int64_t listedSize = -1;    // what the directory lists instead of data.size(), when >= 0
    uint64_t mtime = 0;         // the fake's clock at the last change of content
};

// One request of the core, in the order made. outputAt is the length of the
// console output when the request was made, so that requests can be placed
// between lines of the transcript.
struct Request {
    Op op;
    std::string name;      // file name, path, variable name, or the text written or read;
                           // for handle operations the key of the file behind the handle
    std::string text;      // second name of a rename, command line of a child
    int32_t handle = 0;    // date word of a stamp
    int32_t amount = 0;    // count of a read or write, offset of a seek, n of RandomBelow,
                           // time word of a stamp, exit code, size found
    int32_t result = 0;
    size_t outputAt = 0;
};

// A fault fires on the nth matching call of its operation (every matching
// call when nth is 0). A call matches when name is empty or names the same
// file as the call does (for reads and writes, the file behind the handle).
// value means, by operation:
//   OpenHandle, CreateHandle: the result, a negative DOS code; nothing happens;
//   ReadHandle, WriteHandle: the bytes really moved (at most the count), or
//     Half for half the count, or a negative result with nothing moved;
//   ReadFirstLine: the result to give (FirstLineUnopened, ...), nothing read;
//   FindFile, FindAnyFile: ignored, the search finds nothing;
//   RenameFile, StampFile, DeleteQuietly, CloseHandle, SeekHandle: ignored,
//     the operation changes nothing and fails.
const int32_t kHalf = -100000;
struct Fault {
    Op op;
    int nth;
    int32_t value;
    std::string name;
    int seen = 0;
};

struct OpenFile {
    std::shared_ptr<File> file;  // stays usable when the entry is deleted while open
    int32_t position = 0;
};

// The whole state of the fake machine. Everything is public: tests set it
// up directly and read it back.
struct Machine {
    // Directory: full upper-case path -> file. The current directory is
    // where names without a drive or directory are looked for.
    std::string currentDirectory = "C:\\ZELVANE";
    std::map<std::string, std::shared_ptr<File>> files;
    std::map<int16_t, OpenFile> handles;
    uint64_t clock = 1;
    // A failed search leaves the size of the last one that succeeded, as
    // the DOS search record does.
    int32_t lastFoundSize = 0x5A5A5A5A;

    // Free space readings, one per FreeSpace call; the last one repeats.
    std::vector<int32_t> freeSpace = {100000000};
    size_t freeSpaceReads = 0;

    // Program and environment.
    int16_t argumentCount = 0;
    std::string programPath = "C:\\ZELVANE\\ZV-1057B.EXE";
    std::vector<std::pair<std::string, std::string>> environment = {
        {"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\DOS"}};
    std::function<void(const std::string& path, const std::string& commandLine)> child;

    // Random numbers: scripted values first (taken modulo n), then a
    // generator seeded from timeOfDay at each SeedRandom.
    std::vector<uint16_t> randoms;
    size_t randomsUsed = 0;
    uint32_t timeOfDay = 1234567;
    uint32_t generator = 0;

    // Console.
    std::string input;
    size_t inputRead = 0;
    LineState lineState = {false, false};
    std::string output;

    std::vector<Request> log;
    std::vector<Fault> faults;

    std::jmp_buf* exitJump = nullptr;
    int exitCode = -1;
};

Machine& M();     // the one machine the platform operations work on
void Reset();     // a fresh machine: empty directory, no input, no log

// ---- Directory set-up and inspection ---------------------------------------
std::string Key(const std::string& name);   // full upper-case path of a name
File& AddFile(const std::string& name, const Bytes& data = {}, uint8_t attributes = kAttributeArchive);
File& AddFile(const std::string& name, const std::string& text, uint8_t attributes = kAttributeArchive);
void AddDirectory(const std::string& name);
bool Exists(const std::string& name);      // any entry, hidden files and directories included
File* Find(const std::string& name);
std::string Content(const std::string& name);
// Names of the current directory's entries, as created, in key order.
std::vector<std::string> Listing();
// Everything the directory holds, for before/after comparisons.
std::map<std::string, std::tuple<std::string, Bytes, uint8_t, uint16_t, uint16_t, uint64_t>> Snapshot();

// ---- Faults and logs --------------------------------------------------------
void Inject(Op op, int nth, int32_t value, const std::string& name = "");
std::vector<Request> Requests(Op op);
std::vector<std::string> Names(Op op);       // the name field of each request of op
// Requests that change the disk or run a program.
std::vector<Request> Changes();
std::string OpName(Op op);

// ---- Running the core --------------------------------------------------------
const int kReturned = -1;   // the body returned instead of ending the program
// Runs body with ExitProgram jumping back here; the exit code, or Returned.
int RunInFake(void (*body)());
int RunInstallerInFake();

}  // namespace fake

#endif
