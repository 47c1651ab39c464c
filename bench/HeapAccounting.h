#pragma once
// Heap accounting for the benchmarks that report the peak of one operation: every operator new
// and delete of the program is counted. Include in exactly one file of a benchmark program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace kiv::bench {

inline std::atomic<std::size_t> heapInUse{0};
inline std::atomic<std::size_t> heapPeak{0};

inline void noteAllocation(void* p)
{
    if (p == nullptr)
        return;
    const std::size_t now = heapInUse += malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

// Starts a new peak from what is held now; returns that amount.
inline std::size_t restartHeapPeak()
{
    const std::size_t now = heapInUse.load();
    heapPeak = now;
    return now;
}

}  // namespace kiv::bench

void* operator new(std::size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    kiv::bench::noteAllocation(p);
    return p;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    if (p != nullptr)
        kiv::bench::heapInUse -= malloc_usable_size(p);
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
