#pragma once

// Counts every heap allocation of the watching thread: operator new and the framework's
// own malloc, calloc and realloc calls alike (the framework's containers bypass operator
// new). Include in exactly one .cpp of a test binary.
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MALLOC_WATCH_COUNTS 0   // the sanitizers own the allocator: nothing is counted
#else
#define MALLOC_WATCH_COUNTS 1
#endif

#if MALLOC_WATCH_COUNTS && defined(__GLIBC__)
namespace mallocwatch
{
inline std::atomic<long> counted{0};
inline thread_local bool watching = false;

struct Watch
{
    Watch() { counted = 0, watching = true; }
    ~Watch() { watching = false; }
    long count() const { return counted.load(); }
};
} // namespace mallocwatch

extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size)
{
    if (mallocwatch::watching)
        ++mallocwatch::counted;
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    if (mallocwatch::watching)
        ++mallocwatch::counted;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    if (mallocwatch::watching)
        ++mallocwatch::counted;
    return __libc_realloc(p, size);
}
}
#elif MALLOC_WATCH_COUNTS
// Elsewhere only operator new is counted.
#include "CountingNew.h"
namespace mallocwatch
{
using Watch = allocationcount::Watch;
}
#else
namespace mallocwatch
{
struct Watch
{
    long count() const { return 0; }
};
} // namespace mallocwatch
#endif
