// Writing a file on a thread of its own. Most of pack's time is the
// kernel taking in the written bytes; with the writes on their own thread,
// reading, checking and scrambling the next piece happen meanwhile.
#ifndef ZV_TOOLS_RELEASE_WRITER_H
#define ZV_TOOLS_RELEASE_WRITER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/release/files.h"

// Pieces of up to kChunk bytes, written in the order they are handed over
// and appended at the file's position. The writing thread takes no
// signals, so that the handlers run where signals may be held.
class BackgroundWriter {
public:
    BackgroundWriter(const File& file, const std::string& what);
    ~BackgroundWriter();  // stops the thread; what was not written is dropped
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // A free buffer of kChunk bytes, once the one before it is written;
    // throws the failure of an earlier write.
    uint8_t* Buffer();
    // Hands over the first `size` bytes of the buffer from Buffer().
    void Write(size_t size);
    // Waits until everything handed over is written; throws its failure.
    void Finish();

private:
    static const int kBuffers = 4;
    void Run();
    void ThrowFailure();  // with the lock held

    const File& file_;
    std::string what_;
    std::unique_ptr<uint8_t[]> memory_;
    size_t sizes_[kBuffers] = {};
    int next_ = 0;     // the buffer Buffer() gives out next
    int pending_ = 0;  // buffers handed over and not yet written
    bool stopping_ = false;
    std::string failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

#endif
