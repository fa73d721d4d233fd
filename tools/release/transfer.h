// Copying a stretch of one file into another with every byte XORed with a
// key: pack scrambling a member into the release, extract unscrambling one
// out of it. The kernel's copies in and out of the page cache are most of
// the cost, so each piece is read straight into a buffer that stays in the
// processor's cache, checked and XORed there and written from it with
// pwrite; a long stretch is copied in two halves at once, each on its own
// core with its own buffer, so that no piece passes between threads.
#ifndef ZV_TOOLS_RELEASE_TRANSFER_H
#define ZV_TOOLS_RELEASE_TRANSFER_H

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tools/release/files.h"
#include "tools/release/progress.h"

// Stretches from this size on are read (and copied) in two halves at once.
const int64_t kSplitFrom = int64_t(4) << 20;

// Bytes read and written at a time: half the second-level cache of a
// core, 128 KiB to 1 MiB, 256 KiB where the system does not tell.
size_t PieceSize();

// A place in a file; `what` names the file in messages.
struct Place {
    const File& file;
    int64_t offset;
    std::string what;
};

struct Copied {
    uint32_t crc = 0;   // CRC-32 of the bytes as they were read
    int64_t count = 0;  // bytes copied before the input ended
};

// Copies `length` bytes from `from` to `to`, each XORed with key. Fewer
// only when the input ends early.
Copied CopyWithKey(const Place& from, const Place& to, int64_t length, uint8_t key, Progress& progress);

// Work on a thread of its own, started with the ending signals held so
// that their handler runs on the main thread; a SIGBUS from its own reading
// is taken on it. Join waits for it and throws the Failure it threw; the
// destructor waits too.
class Alongside {
public:
    explicit Alongside(std::function<void()> work);
    ~Alongside();
    Alongside(const Alongside&) = delete;
    Alongside& operator=(const Alongside&) = delete;
    void Join();

private:
    std::thread thread_;
    std::string failure_;
};

#endif
