#pragma once
// Heap accounting for the benchmarks that report a peak: the program's allocations go
// through these replacements, which count the bytes held and the most held at once. Include
// it in exactly one file of a benchmark program.

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace bench {

inline std::atomic<std::size_t> g_heapHeld{0};
inline std::atomic<std::size_t> g_heapPeak{0};

inline void noteAllocation(void* p)
{
    if (p == nullptr)
        return;
    const std::size_t now = g_heapHeld += malloc_usable_size(p);
    std::size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}

inline std::size_t heapHeld() { return g_heapHeld.load(); }
inline std::size_t heapPeak() { return g_heapPeak.load(); }
// The peak starts again from what is held now.
inline void restartHeapPeak() { g_heapPeak = g_heapHeld.load(); }

}  // namespace bench

void* operator new(std::size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    bench::noteAllocation(p);
    return p;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    if (p != nullptr)
        bench::g_heapHeld -= malloc_usable_size(p);
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
