// The progress bar of the long commands: on stderr, only when stderr is a
// terminal and the work is over 16 MiB, redrawn in place at most ten times
// a second and once more when the work is whole, and cleared at the end.
#ifndef ZV_TOOLS_RELEASE_PROGRESS_H
#define ZV_TOOLS_RELEASE_PROGRESS_H

#include <chrono>
#include <cstdint>

const int64_t kProgressFrom = int64_t(16) << 20;  // bytes; smaller work is over too soon

class Progress {
public:
    Progress(const char* verb, int64_t total);
    ~Progress();  // clears the bar
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(int64_t bytes);

private:
    void Draw(std::chrono::steady_clock::time_point now);

    const char* verb_;
    int64_t total_, done_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, drawn_;
};

// For the signal handler: clears a bar that is on the screen.
void ClearProgressOnSignal();

#endif
