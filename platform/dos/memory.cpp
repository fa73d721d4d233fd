// The memory functions that the compiler calls on its own, even in
// freestanding code, as the string instructions do them: short and exact.
#include <stddef.h>

// Left alone, the optimiser would turn these very loops into calls of
// themselves.
#pragma GCC optimize("no-tree-loop-distribute-patterns")

// The data segment is flat and ES equals DS, so EDI and ESI address it.
extern "C" void* memcpy(void* to, const void* from, size_t count) {
    void* result = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return result;
}

extern "C" void* memset(void* to, int value, size_t count) {
    void* result = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return result;
}

extern "C" int memcmp(const void* a, const void* b, size_t count) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (; count != 0; --count, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

extern "C" size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}
