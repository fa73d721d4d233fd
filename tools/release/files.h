// File access for the producer: descriptors that close themselves, whole
// reads and writes that turn system errors into one readable line, and the
// case-blind lookup of member files.
#ifndef ZV_TOOLS_RELEASE_FILES_H
#define ZV_TOOLS_RELEASE_FILES_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

// Thrown with the one line the user sees; main adds the program name.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Members move in pieces of this size, so a release of any size needs only
// this much memory for its data.
const size_t kChunk = 1 << 20;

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

// Reads `length` bytes from `offset` on in pieces of kChunk, one piece ahead
// on a thread of its own, so that reading overlaps with whatever the caller
// does with the piece before. A piece stays valid, and may be changed in
// place, until the next call of Next.
class ReadAhead {
public:
    ReadAhead(const File& file, int64_t offset, int64_t length, const std::string& what);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece; size 0 at the end or where the file ends early.
    uint8_t* Next(size_t* size);

private:
    void Run();

    const File& file_;
    int64_t offset_, length_;
    std::string what_;
    uint8_t* buffer_[2];
    size_t filled_[2] = {0, 0};
    bool ready_[2] = {false, false};
    int current_ = -1;          // the piece the caller holds
    bool stop_ = false;
    std::string error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// Reads as much of `count` as the file holds from `offset` on; fewer bytes
// only at the end of the file.
size_t ReadAt(const File& file, int64_t offset, void* buffer, size_t count,
              const std::string& what);
void WriteAll(const File& file, const void* buffer, size_t count, const std::string& what);
void WriteAt(const File& file, int64_t offset, const void* buffer, size_t count,
             const std::string& what);

// The path of `name` in `dir`: the exact name when it exists, otherwise the
// one entry whose name equals it apart from ASCII letter case, as DOS would
// find it. Empty when there is none; a failure when the directory cannot be
// read or two entries match.
std::string FindInDirectory(const std::string& dir, const std::string& name);

std::string DirectoryOf(const std::string& path);  // "." for a bare name
std::string SystemError();                         // strerror of errno

#endif
