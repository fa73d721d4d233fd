// No progress library is packaged for C++ in Debian, and the bar needs
// nothing but a carriage return and the terminal's erase-line sequence.
#include "tools/release/progress.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

const char ClearLine[] = "\r\033[K";
// Set once a bar is drawn, so that neither the destructor nor the signal handler erases a line
// that holds no bar.
volatile sig_atomic_t barOnScreen = 0;

// Uses write and not stdio because ClearProgressOnSignal calls it from a signal handler; the loop
// carries on after a partial write.
void Put(const char* text, size_t size) {
    while (size > 0) {
        ssize_t put = ::write(2, text, size);
        if (put <= 0) return;  // a bar is not worth an error
        text += put;
        size -= size_t(put);
    }
}

}  // namespace

Progress::Progress(const char* verb, int64_t total)
    : verb_(verb), total_(total), start_(std::chrono::steady_clock::now()) {
    shown_ = total > kProgressFrom && ::isatty(2);
    // Dated one second back, so the first Advance draws at once instead of waiting out the 100 ms.
    drawn_ = start_ - std::chrono::seconds(1);
}

Progress::~Progress() {
    if (!shown_ || !barOnScreen) return;
    Put(ClearLine, sizeof ClearLine - 1);
    barOnScreen = 0;
}

void Progress::Advance(int64_t bytes) {
    done_ += bytes;
    if (!shown_) return;
    auto now = std::chrono::steady_clock::now();
    // The whole is drawn as it is reached, so the bar ends at 100 %.
    if (now - drawn_ >= std::chrono::milliseconds(100) || done_ == total_) Draw(now);
}

void Progress::Draw(std::chrono::steady_clock::time_point now) {
    drawn_ = now;
    const double mib = 1024.0 * 1024.0;
    double seconds = std::chrono::duration<double>(now - start_).count();
    int percent = total_ > 0 ? int(done_ * 100 / total_) : 100;
    const int width = 30;
    char bar[width + 1];
    int full = percent * width / 100;
    std::memset(bar, '#', size_t(full));
    std::memset(bar + full, '.', size_t(width - full));
    bar[width] = '\0';
    char line[160];
    int length = std::snprintf(line, sizeof line, "%s%s [%s] %3d%%  %.1f of %.1f MiB  %.0f MiB/s",
                               ClearLine, verb_, bar, percent, double(done_) / mib,
                               double(total_) / mib, seconds > 0 ? double(done_) / mib / seconds : 0.0);
    // Marked before it is written: a signal that comes during the write
    // must clear what part of the bar reached the terminal.
    barOnScreen = 1;
    if (length > 0) Put(line, size_t(length) < sizeof line ? size_t(length) : sizeof line - 1);
}

void ClearProgressOnSignal() {
    if (barOnScreen) Put(ClearLine, sizeof ClearLine - 1);
}
