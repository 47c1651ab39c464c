#pragma once
// The most heap a piece of code held at once, above what was held when the meter started.
// Only the sanitizer allocator reports every allocation and release to a hook, so outside
// sanitizer builds the meter is unavailable and tests using it skip.

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_TEST_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KIV_TEST_HEAP_HOOKS)
#define KIV_TEST_HEAP_HOOKS 1
#endif

#ifdef KIV_TEST_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace kiv::test {

class HeapPeakMeter {
public:
    static constexpr bool kAvailable =
#ifdef KIV_TEST_HEAP_HOOKS
        true;
#else
        false;
#endif

    HeapPeakMeter()
    {
        installHooksOnce();
        held().store(0);
        peak().store(0);
        active().store(true);
    }
    ~HeapPeakMeter() { active().store(false); }
    HeapPeakMeter(const HeapPeakMeter&) = delete;
    HeapPeakMeter& operator=(const HeapPeakMeter&) = delete;

    std::size_t peakBytes() const { return static_cast<std::size_t>(std::max<long long>(peak().load(), 0)); }

private:
    static std::atomic<bool>& active()
    {
        static std::atomic<bool> a{false};
        return a;
    }
    // Signed: blocks allocated before the meter started may be released while it runs.
    static std::atomic<long long>& held()
    {
        static std::atomic<long long> h{0};
        return h;
    }
    static std::atomic<long long>& peak()
    {
        static std::atomic<long long> p{0};
        return p;
    }

#ifdef KIV_TEST_HEAP_HOOKS
    static void onAllocate(const volatile void*, std::size_t size)
    {
        if (!active().load())
            return;
        const long long now = held().fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long top = peak().load();
        while (now > top && !peak().compare_exchange_weak(top, now)) {
        }
    }
    static void onRelease(const volatile void* ptr)
    {
        if (active().load() && ptr != nullptr)
            held().fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr))));
    }
    static void installHooksOnce()
    {
        // The sanitizer keeps a handful of hook slots and cannot remove one.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease) != 0;
        (void)installed;
    }
#else
    static void installHooksOnce() {}
#endif
};

}  // namespace kiv::test
