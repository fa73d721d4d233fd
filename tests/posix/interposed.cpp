// The interposed calls of interposed.h.
#include "interposed.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

namespace interposed {

// Defines open, fstat and close in the test program, so its calls land here and then go on to the
// next definition found by dlsym. open consumes the hooks and records a number pair, which fstat
// and close translate back.
std::string gSwapAt;
std::function<void()> gSwap;
int gSeeming = 0;
std::vector<int> gClosed;

namespace {

int gSeemingReal = -1;  // the real descriptor behind a seeming one in use
int gSeemingInUse = 0;

template <class Function>
Function Real(const char* name) {
    // RTLD_NEXT skips this program's own definition; a plain lookup could find the hook again and
    // recurse.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The real descriptor behind fd.
int Behind(int fd) { return gSeemingInUse != 0 && fd == gSeemingInUse ? gSeemingReal : fd; }

}  // namespace
}  // namespace interposed

using namespace interposed;

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (gSwap && gSwapAt == path) {
        // Moved out and cleared before the call, so an open of the same path inside the swap does
        // not run it again.
        std::function<void()> swap = std::move(gSwap);
        gSwap = nullptr;
        swap();
    }
    static auto real = Real<int (*)(const char*, int, ...)>("open");
    const int fd = real(path, flags, mode);
    // A failed open leaves gSeeming set for the next one.
    if (fd < 0 || gSeeming == 0) return fd;
    gSeemingReal = fd;
    gSeemingInUse = gSeeming;
    gSeeming = 0;
    return gSeemingInUse;
}

extern "C" int fstat(int fd, struct stat* status) noexcept {
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    return real(Behind(fd), status);
}

extern "C" int close(int fd) {
    static auto real = Real<int (*)(int)>("close");
    // Looked up before the pair is cleared: with 5 behind 5000, close(5000) records 5000 and
    // closes 5.
    const int behind = Behind(fd);
    if (behind != fd) {
        gClosed.push_back(fd);
        gSeemingInUse = 0;
    }
    return real(behind);
}
