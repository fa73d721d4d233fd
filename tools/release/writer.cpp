/*
 * Moves file writes to a second thread through a ring of kBuffers chunks. The caller fills the
 * chunk from Buffer(), passes it on with Write(), and must call Finish() before destruction if the
 * data has to reach the file. Run() walks the ring in the same order. The mutex guards the
 * counters, sizes and failure text, but not the chunk contents, since a chunk belongs to one side
 * at a time.
 */
#include "tools/release/writer.h"

#include <signal.h>

BackgroundWriter::BackgroundWriter(const File& file, const std::string& what)
    : file_(file), what_(what), memory_(new uint8_t[kChunk * kBuffers]) {
    // A new thread inherits its creator's mask, so signals are blocked just around the start.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread(&BackgroundWriter::Run, this);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundWriter::ThrowFailure() {
    if (!failure_.empty()) throw Failure(failure_);
}

uint8_t* BackgroundWriter::Buffer() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return pending_ < kBuffers || !failure_.empty(); });
    ThrowFailure();
    return memory_.get() + size_t(next_) * kChunk;
}

void BackgroundWriter::Write(size_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_[next_] = size;
        next_ = (next_ + 1) % kBuffers;
        ++pending_;
    }
    changed_.notify_all();
}

void BackgroundWriter::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == 0 || !failure_.empty(); });
    ThrowFailure();
}

void BackgroundWriter::Run() {
    int at = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ > 0 || stopping_; });
        // Tested before pending work, so the destructor drops queued chunks and nothing is written
        // after a failure.
        if (stopping_) return;
        size_t size = sizes_[at];
        lock.unlock();
        std::string failure;
        try {
            WriteAll(file_, memory_.get() + size_t(at) * kChunk, size, what_);
        } catch (const Failure& error) {
            failure = error.what();
        }
        lock.lock();
        // Counted down only after the write, or Buffer() could give out a chunk still being read.
        --pending_;
        if (!failure.empty()) {
            failure_ = failure;
            stopping_ = true;
        }
        at = (at + 1) % kBuffers;
        changed_.notify_all();
    }
}
