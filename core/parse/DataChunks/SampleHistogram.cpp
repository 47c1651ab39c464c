/*
 * Sums repetition counts per distinct sample in a hash map and updates the most frequent sample
 * with each addition, so reading it needs no search.
 */
#include "core/parse/DataChunks/SampleHistogram.h"

namespace kiv {

namespace {

constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;
constexpr std::size_t kInitialBuckets = 8;

std::uint32_t fnv1a(std::uint16_t v)
{
    std::uint32_t h = kFnvOffsetBasis;
    // The low byte goes first, independent of the machine's byte order.
    for (const std::uint8_t byte : {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}) {
        h ^= byte;
        h *= kFnvPrime;
    }
    return h;
}

}  // namespace

std::size_t SampleHash::operator()(const AccelSample& s) const
{
    const std::size_t hx = fnv1a(s[0]);
    const std::size_t hy = fnv1a(s[1]);
    const std::size_t hz = fnv1a(s[2]);
    // The shifts keep equal axis hashes from cancelling out, as they would in a plain XOR.
    return ((hx ^ (hy << 1)) >> 1) ^ (hz << 1);
}

SampleHistogram::SampleHistogram() : totals(kInitialBuckets) { totals.max_load_factor(1.0f); }

void SampleHistogram::clear()
{
    totals.clear();
    modeSample = {};
    modeTotal = 0;
}

void SampleHistogram::add(const AccelSample& sample, std::uint32_t count)
{
    // A new sample starts at zero. A count of 0 still creates an entry, so empty() turns false
    // while modeTotal may remain 0.
    std::uint32_t& total = totals[sample];
    total += count;
    // Strictly greater, so the earlier sample wins a tie: after A 5 and B 5 the mode is A, and one
    // more B makes it B.
    if (total > modeTotal) {
        modeSample = sample;
        modeTotal = total;
    }
}

}  // namespace kiv
