#pragma once

// Counts heap allocations made while a scope is watching, so a test can show that a
// real-time path allocates nothing. The replacement global operators below must be
// defined once per test binary: include this header in exactly one .cpp of the binary,
// and use allocationcount::Watch from there (or declare it extern elsewhere).
#include <atomic>
#include <cstdlib>
#include <new>

namespace allocationcount
{
inline std::atomic<long> counted { 0 };
inline thread_local bool watching = false;

// Counts the allocations of the current thread while alive.
struct Watch
{
    Watch() { counted = 0, watching = true; }
    ~Watch() { watching = false; }
    long count() const { return counted.load(); }
};
} // namespace allocationcount

void* operator new(std::size_t size)
{
    if (allocationcount::watching)
        ++allocationcount::counted;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        std::abort(); // a test binary out of memory has nothing sensible left to do
    return p;
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (allocationcount::watching)
        ++allocationcount::counted;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
