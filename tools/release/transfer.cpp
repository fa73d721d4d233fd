/*
 * Copies a stretch between two files, XORing each byte with a key and taking the CRC of what was
 * read. CopyWithKey gives the second half of a long stretch to an Alongside thread, copies the
 * first half itself, then joins the thread and merges both results. The halves work at separate
 * offsets, and progress is advanced on the calling thread alone.
 */
#include "tools/release/transfer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "tools/release/crc.h"
#include "tools/release/layout.h"
#include "tools/release/signals.h"

namespace {

// Checked and XORed while they stay in the first-level cache.
const size_t kCheckPiece = size_t(16) << 10;

// One half: read, checked and written by the thread that calls it.
Copied CopyPart(const Place& from, const Place& to, int64_t begin, int64_t length, uint8_t key,
                Progress* progress) {
    Copied copied;
    const size_t piece = PieceSize();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[piece]);
    while (copied.count < length) {
        const size_t want = size_t(std::min<int64_t>(int64_t(piece), length - copied.count));
        const int64_t at = begin + copied.count;
        const size_t got = ReadAt(from.file, from.offset + at, buffer.get(), want, from.what);
        for (size_t done = 0; done < got; done += kCheckPiece) {
            const size_t size = std::min(kCheckPiece, got - done);
            // The CRC must be taken before the XOR, which overwrites the buffer in place.
            copied.crc = Crc32(copied.crc, buffer.get() + done, size);
            XorCopy(buffer.get() + done, buffer.get() + done, size, key);
        }
        WriteAt(to.file, to.offset + at, buffer.get(), got, to.what);
        copied.count += int64_t(got);
        if (progress) progress->Advance(int64_t(got));
        // A short read means the input has ended; the caller learns of it from a count below
        // length.
        if (got < want) break;
    }
    return copied;
}

}  // namespace

size_t PieceSize() {
    static const size_t size = [] {
        const long cache = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
        // A 512 KiB cache gives 256 KiB pieces, while a 4 MiB cache would give 2 MiB and is cut to
        // 1 MiB.
        const size_t half = cache > 0 ? size_t(cache) / 2 : size_t(256) << 10;
        return std::min(std::max(half, size_t(128) << 10), size_t(1) << 20);
    }();
    return size;
}

Copied CopyWithKey(const Place& from, const Place& to, int64_t length, uint8_t key, Progress& progress) {
    const int64_t half = length >= kSplitFrom ? length / 2 : length;
    Copied first, second;
    {
        std::unique_ptr<Alongside> other;
        // The lambda writes to second by reference. If the first half throws, other is destroyed
        // before second and its destructor waits, so the thread never writes to a dead variable.
        if (half < length)
            other.reset(new Alongside([&] { second = CopyPart(from, to, half, length - half, key, nullptr); }));
        first = CopyPart(from, to, 0, half, key, &progress);
        if (other) other->Join();
    }
    // When the first half ends early, the second does not follow on from it, so its count and CRC
    // are left out.
    if (first.count < half || half == length) return first;
    progress.Advance(second.count);
    first.crc = uint32_t(crc32_combine(first.crc, second.crc, z_off_t(second.count)));
    first.count += second.count;
    return first;
}

Alongside::Alongside(std::function<void()> work) {
    // A new thread inherits the signal mask of its creator, so the signals must be held before the
    // thread is made.
    SignalsHeld held;
    thread_ = std::thread([this, work] {
        TakeBusErrorsHere();
        try {
            work();
        } catch (const Failure& failure) {
            // An exception leaving a thread's function would end the program, so the text is kept
            // for Join. Joining orders the write before the read, so no lock is needed.
            failure_ = failure.what();
        }
    });
}

Alongside::~Alongside() {
    if (thread_.joinable()) thread_.join();
}

void Alongside::Join() {
    if (thread_.joinable()) thread_.join();
    if (!failure_.empty()) throw Failure(failure_);
}
