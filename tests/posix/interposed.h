// The system calls that some tests make meet what the system seldom does:
// open, fstat and close, interposed in the test program. Each hook does
// nothing until a test sets it, and every call goes on to the real one.
#ifndef ZV_TESTS_POSIX_INTERPOSED_H
#define ZV_TESTS_POSIX_INTERPOSED_H

#include <functional>
#include <string>
#include <vector>

namespace interposed {

// Run just before the next open of exactly this path, and then cleared:
// another process's change between the platform's look and its open.
extern std::string gSwapAt;
extern std::function<void()> gSwap;

// When not 0, the next open that succeeds seems to give this descriptor
// number: the real descriptor stands behind it for fstat and close, so
// that a number above what the process may hold can be met. gClosed lists
// every seeming number closed.
extern int gSeeming;
extern std::vector<int> gClosed;

}  // namespace interposed

#endif
