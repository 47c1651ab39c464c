#pragma once
// Heap accounting for the benchmarks that report the peak memory of one parse: every
// allocation of the program goes through the replaced global operators below, which keep
// the bytes held now and the most held since the last restart. Include in one file of a
// benchmark program only.

#include <atomic>
#include <cstddef>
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
    // Usable size, so that reserved but unused room counts as what it costs.
    const std::size_t now = g_heapHeld += malloc_usable_size(p);
    std::size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}

// Measures the most heap held above what was held when it was made.
class HeapPeak {
public:
    HeapPeak() : base_(g_heapHeld.load()) { g_heapPeak = base_; }
    std::size_t bytes() const { return g_heapPeak.load() - base_; }

private:
    std::size_t base_;
};

// The replaced operators below all allocate and release through these two: gcc inlines the
// operators, and an operator that called another would look to it like a block from malloc
// handed to operator delete.
inline void* allocate(std::size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    noteAllocation(p);
    return p;
}

inline void release(void* p) noexcept
{
    if (p != nullptr)
        g_heapHeld -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace bench

void* operator new(std::size_t n) { return bench::allocate(n); }
void operator delete(void* p) noexcept { bench::release(p); }
void operator delete(void* p, std::size_t) noexcept { bench::release(p); }
void* operator new[](std::size_t n) { return bench::allocate(n); }
void operator delete[](void* p) noexcept { bench::release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::release(p); }
