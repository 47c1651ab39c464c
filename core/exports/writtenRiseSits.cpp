/*
 * Picks the transitions longer than a fixed limit, in the map's ascending sample order. The
 * pointers are borrowed: the map must outlive the result and keep its entries.
 */
#include "core/exports/writtenRiseSits.h"

#include "core/analysis/TransitionV2.h"

namespace kiv {

namespace {

constexpr float kShortestTransitionSeconds = 0.1f;

}  // namespace

std::vector<const TransitionV2*> writtenRiseSits(
    const std::map<std::uint32_t, std::unique_ptr<TransitionV2>>& transitions)
{
    std::vector<const TransitionV2*> written;
    for (const auto& [sample, transition] : transitions) {
        if (transition->transitionTime > kShortestTransitionSeconds)
            written.push_back(transition.get());
    }
    return written;
}

}  // namespace kiv
