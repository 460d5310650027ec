#pragma once

// Counts heap allocations made while a scope is watching, so a test can show that a
// real-time path allocates nothing. With glibc the C allocator itself is counted (malloc,
// calloc, realloc): that takes in operator new, which calls malloc, and the framework's
// containers, which call malloc directly. Elsewhere, and in sanitizer builds (the
// sanitizers own the C allocator), only operator new is counted.
//
// The replacement functions below must be defined once per test binary: include this
// header in exactly one .cpp of the binary, and use allocationcount::Watch from there.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ALLOCATION_COUNT_SANITIZED 1
#else
#define ALLOCATION_COUNT_SANITIZED 0
#endif

namespace allocationcount
{
inline std::atomic<long> counted { 0 };
inline thread_local bool watching = false;

inline void note()
{
    if (watching)
        ++counted;
}

// Counts the allocations of the current thread while alive.
struct Watch
{
    Watch() { counted = 0, watching = true; }
    ~Watch() { watching = false; }
    long count() const { return counted.load(); }
};
} // namespace allocationcount

#if !ALLOCATION_COUNT_SANITIZED && defined(__GLIBC__)
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) noexcept
{
    allocationcount::note();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) noexcept
{
    allocationcount::note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) noexcept
{
    allocationcount::note();
    return __libc_realloc(p, size);
}
}
#else
void* operator new(std::size_t size)
{
    allocationcount::note();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        std::abort(); // a test binary out of memory has nothing sensible left to do
    return p;
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocationcount::note();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
