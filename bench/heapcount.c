/* Heap allocation counter, loaded with LD_PRELOAD: counts every call of
 * the malloc family, apart for the start-up that runs before main and for
 * main onwards, and names the library function through which the program
 * reached each allocation made from main on (opendir, mktime, ...).
 *
 * At exit it appends one line per process to the file that HEAPCOUNT_FILE
 * names:
 *   heap pid=P before-main=N from-main=M sites=NAME:COUNT,NAME:COUNT
 * where NAME is "program" for a direct call from the program's own code. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef void* MallocFn(size_t);
typedef void* CallocFn(size_t, size_t);
typedef void* ReallocFn(void*, size_t);
typedef void FreeFn(void*);
typedef int PosixMemalignFn(void**, size_t, size_t);
typedef void* AlignedFn(size_t, size_t);

static MallocFn* RealMalloc;
static CallocFn* RealCalloc;
static ReallocFn* RealRealloc;
static FreeFn* RealFree;
static PosixMemalignFn* RealPosixMemalign;
static AlignedFn* RealAlignedAlloc;
static AlignedFn* RealMemalign;

/* dlsym may allocate while the real functions are being looked up; those
 * few requests come from here and are neither counted nor freed. */
static _Alignas(16) char Arena[16384];
static size_t ArenaUsed;
static int Resolving;

static void* ArenaAlloc(size_t size) {
    size = (size + 15) & ~(size_t)15;
    if (ArenaUsed + size > sizeof Arena) return NULL;
    void* block = Arena + ArenaUsed;
    ArenaUsed += size;
    return block;
}

static int InArena(const void* block) {
    return (const char*)block >= Arena && (const char*)block < Arena + sizeof Arena;
}

static void Resolve(void) {
    if (RealMalloc != NULL || Resolving) return;
    Resolving = 1;
    RealCalloc = (CallocFn*)dlsym(RTLD_NEXT, "calloc");
    RealRealloc = (ReallocFn*)dlsym(RTLD_NEXT, "realloc");
    RealFree = (FreeFn*)dlsym(RTLD_NEXT, "free");
    RealPosixMemalign = (PosixMemalignFn*)dlsym(RTLD_NEXT, "posix_memalign");
    RealAlignedAlloc = (AlignedFn*)dlsym(RTLD_NEXT, "aligned_alloc");
    RealMemalign = (AlignedFn*)dlsym(RTLD_NEXT, "memalign");
    RealMalloc = (MallocFn*)dlsym(RTLD_NEXT, "malloc");
    Resolving = 0;
}

/* Counting state. */
#define kSiteMax 32
static struct {
    const char* name;
    long count;
} Sites[kSiteMax];
static long BeforeMain;
static long FromMain;
static int InMain;
static int Busy;             /* inside the counter itself: do not count */
static const void* ProgramBase; /* load address of the main program */
static const void* OwnBase;     /* load address of this counter */

static void AddSite(const char* name) {
    for (int i = 0; i < kSiteMax; ++i) {
        if (Sites[i].name == NULL) Sites[i].name = name;
        if (Sites[i].name == name || strcmp(Sites[i].name, name) == 0) {
            ++Sites[i].count;
            return;
        }
    }
}

/* The library function that a call in the program reached, from the call
 * instruction in front of the return address: a direct call of a PLT stub
 * that jumps through the GOT, or an indirect call through the GOT. NULL
 * when the code there is neither. */
static const char* CalledFunction(const unsigned char* next) {
    const unsigned char* slot = NULL;
    if (next[-5] == 0xE8) {
        int32_t rel;
        memcpy(&rel, next - 4, 4);
        const unsigned char* stub = next + rel;
        if (stub[0] == 0xF3 && stub[1] == 0x0F && stub[2] == 0x1E && stub[3] == 0xFA) stub += 4;
        if (stub[0] == 0xF2) ++stub; /* bnd prefix */
        if (stub[0] == 0xFF && stub[1] == 0x25) {
            memcpy(&rel, stub + 2, 4);
            slot = stub + 6 + rel;
        }
    } else if (next[-6] == 0xFF && next[-5] == 0x15) {
        int32_t rel;
        memcpy(&rel, next - 4, 4);
        slot = next + rel;
    }
    if (slot == NULL) return NULL;
    void* target;
    memcpy(&target, slot, sizeof target);
    Dl_info info;
    return dladdr(target, &info) != 0 ? info.dli_sname : NULL;
}

/* The function through which the program reached this allocation: the
 * program's own code when it called malloc itself, else the library
 * function that its call went to. Unwinding stops at the program's frames
 * when it was built without unwind tables, which is all this needs. */
static const char* SiteOfCall(void) {
    void* frames[48];
    int depth = backtrace(frames, 48);
    const char* last = "unknown";
    int outside = 0; /* frames seen outside this counter */
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0) continue;
        if (info.dli_fbase == OwnBase) continue;
        if (info.dli_fbase == ProgramBase) {
            if (outside == 0) return "program";
            const char* called = CalledFunction((const unsigned char*)frames[i]);
            return called != NULL ? called : last;
        }
        ++outside;
        if (info.dli_sname != NULL) last = info.dli_sname;
    }
    return last;
}

static void Count(void) {
    if (Busy) return;
    Busy = 1;
    if (!InMain) {
        ++BeforeMain;
    } else {
        ++FromMain;
        AddSite(SiteOfCall());
    }
    Busy = 0;
}

void* malloc(size_t size) {
    Resolve();
    if (RealMalloc == NULL) return ArenaAlloc(size);
    Count();
    return RealMalloc(size);
}

void* calloc(size_t count, size_t size) {
    Resolve();
    if (RealCalloc == NULL) return ArenaAlloc(count * size); /* the arena is zeroed */
    Count();
    return RealCalloc(count, size);
}

void* realloc(void* block, size_t size) {
    Resolve();
    if (InArena(block)) {
        size_t room = (size_t)(Arena + sizeof Arena - (char*)block);
        void* moved = malloc(size);
        if (moved != NULL) memcpy(moved, block, size < room ? size : room);
        return moved;
    }
    if (RealRealloc == NULL) return ArenaAlloc(size);
    Count();
    return RealRealloc(block, size);
}

void free(void* block) {
    if (block == NULL || InArena(block)) return;
    Resolve();
    RealFree(block);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    Resolve();
    Count();
    return RealPosixMemalign(block, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Resolve();
    Count();
    return RealAlignedAlloc(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
    Resolve();
    Count();
    return RealMemalign(alignment, size);
}

static int Reported;

static void Report(void) {
    if (Reported) return;
    Reported = 1;
    Busy = 1;
    const char* path = getenv("HEAPCOUNT_FILE");
    if (path == NULL) return;
    char line[2048];
    int used = snprintf(line, sizeof line, "heap pid=%d before-main=%ld from-main=%ld sites=",
                        (int)getpid(), BeforeMain, FromMain);
    for (int i = 0; i < kSiteMax && Sites[i].name != NULL && used < (int)sizeof line - 80; ++i)
        used += snprintf(line + used, sizeof line - (size_t)used, "%s%s:%ld", i ? "," : "",
                         Sites[i].name, Sites[i].count);
    used += snprintf(line + used, sizeof line - (size_t)used, "\n");
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, (size_t)used);
    (void)ignored;
    close(fd);
}

__attribute__((destructor)) static void ReportAtExit(void) { Report(); }

/* The installer leaves through _exit, which runs no destructors. */
void _exit(int code) {
    Report();
    syscall(SYS_exit_group, code);
    __builtin_unreachable();
}

void _Exit(int code) { _exit(code); }

/* Wrapping main marks where start-up ends. */
typedef int MainFn(int, char**, char**);
static MainFn* RealMain;

static int CountedMain(int argc, char** argv, char** envp) {
    Dl_info info;
    if (dladdr((void*)RealMain, &info) != 0) ProgramBase = info.dli_fbase;
    if (dladdr((void*)Count, &info) != 0) OwnBase = info.dli_fbase;
    /* The unwinder loads its library on first use; do that now, uncounted. */
    Busy = 1;
    void* frames[4];
    backtrace(frames, 4);
    Busy = 0;
    InMain = 1;
    return RealMain(argc, argv, envp);
}

typedef int StartFn(MainFn*, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

int __libc_start_main(MainFn* main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
    StartFn* real = (StartFn*)dlsym(RTLD_NEXT, "__libc_start_main");
    RealMain = main;
    return real(CountedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
