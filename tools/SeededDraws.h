#pragma once
// The numbers a simulated road is drawn from: one seed gives the same numbers on every
// machine, in every build (integer arithmetic, and doubles only from the generator's bits).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "emulation/emulator/SplitMix.h"

namespace kiv::tools::sim {

class SeededDraws {
public:
    // `stream` keeps apart the draws of one seed made for different purposes.
    SeededDraws(std::uint64_t seed, std::uint64_t stream) : rng_(emulator::SplitMix::mix(seed) ^ stream) {}

    std::uint64_t next() { return rng_.next(); }
    // From lo to hi, both included.
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        if (hi <= lo)
            return lo;
        return lo + static_cast<std::int64_t>(rng_.next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_.next() % n); }
    bool chance(double p) { return rng_.unit() < p; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * rng_.unit(); }
    // An index, each with its weight's share.
    std::size_t weighted(std::initializer_list<double> weights)
    {
        return weighted(std::span<const double>(weights.begin(), weights.size()));
    }
    std::size_t weighted(std::span<const double> weights)
    {
        double total = 0;
        for (double w : weights)
            total += w;
        double at = rng_.unit() * total;
        std::size_t index = 0;
        for (double w : weights) {
            if (at < w)
                return index;
            at -= w;
            ++index;
        }
        return weights.size() - 1;
    }
    template <class T>
    const T& pick(std::span<const T> items)
    {
        return items[below(items.size())];
    }

private:
    emulator::SplitMix rng_;
};

}  // namespace kiv::tools::sim
