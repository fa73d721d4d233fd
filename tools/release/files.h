// File access for the producer: descriptors that close themselves, whole
// reads and writes that turn system errors into one readable line, and the
// case-blind lookup of member files.
#ifndef ZV_TOOLS_RELEASE_FILES_H
#define ZV_TOOLS_RELEASE_FILES_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown with the one line the user sees; main adds the program name.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Unscrambled data moves in pieces of this size, small enough to stay in
// the processor's cache between unscrambling, checking and writing.
const size_t kChunk = 1 << 18;

class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    int fd() const { return fd_; }
    void Close(const std::string& what);  // reports a failed close, which can lose data

private:
    int fd_ = -1;
};

// Opens an existing regular file for reading; `what` names it in messages.
// Anything else is refused by its name before it is opened, since opening
// a FIFO would wait for a writer and a device may act on being opened.
File OpenForReading(const std::string& path, const std::string& what);
int64_t SizeOf(const File& file, const std::string& what);

// Device and inode: the same file, whatever path or link leads to it.
struct FileId {
    uint64_t device = 0, inode = 0;
    std::string what;  // the input as messages name it
};
FileId IdOf(const File& file, const std::string& what);

// "a directory", "a FIFO" and so on, for a file that is not a regular one.
std::string KindOf(unsigned mode);

// Reads as much of `count` as the file holds from `offset` on; fewer bytes
// only at the end of the file.
size_t ReadAt(const File& file, int64_t offset, void* buffer, size_t count,
              const std::string& what);
void WriteAll(const File& file, const void* buffer, size_t count, const std::string& what);
void WriteAt(const File& file, int64_t offset, const void* buffer, size_t count,
             const std::string& what);

// Reads `length` bytes from `offset` on through a window of kWindow bytes
// mapped at a time. Reading the page cache in place costs no copy, which
// halves the time to check a release; the window keeps memory small. A
// file cut short while mapped raises SIGBUS, which the program turns into
// a failure (see signals.h).
const size_t kWindow = 1 << 20;
class MappedReader {
public:
    MappedReader(const File& file, int64_t offset, int64_t length, const std::string& what);
    ~MappedReader();
    MappedReader(const MappedReader&) = delete;
    MappedReader& operator=(const MappedReader&) = delete;

    // The next stretch, valid until the next call; size 0 at the end.
    const uint8_t* Next(size_t* size);

private:
    void Unmap();

    const File& file_;
    int64_t next_, end_;
    std::string what_;
    void* map_ = nullptr;
    size_t mapped_ = 0;
};

// The path of `name` in `dir`: the exact name when it exists, otherwise the
// one entry whose name equals it apart from ASCII letter case, as DOS would
// find it. Empty when there is none; a failure when the directory cannot be
// read or two entries match.
std::string FindInDirectory(const std::string& dir, const std::string& name);

std::string DirectoryOf(const std::string& path);  // "." for a bare name

// "WHAT: reason" for a call that failed with `error`. The caller passes
// errno straight from the failed call, before anything else can change it.
Failure SystemFailure(const std::string& what, int error);

#endif
