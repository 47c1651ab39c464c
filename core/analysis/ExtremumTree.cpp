#include "core/analysis/ExtremumTree.h"

#include <algorithm>
#include <cstdlib>

namespace kiv {

void ExtremumTree::build(const std::vector<std::uint16_t>& series)
{
    points.clear();
    pruned.clear();
    largestTurn = smallestTurn = 0;
    if (series.empty())
        return;
    firstValue = series.front();
    lastValue = series.back();
    if (series.size() < 3)
        return;

    bool rising = series[1] >= series[0];
    // A series that opens on a plateau has no turn at its start: the first turn only fixes
    // the direction.
    bool equalStart = series[0] == series[1];
    std::uint32_t plateau = 0;
    bool anyTurn = false;
    for (std::size_t i = 1; i < series.size(); ++i) {
        const std::uint16_t now = series[i];
        const std::uint16_t before = series[i - 1];
        if (now == before) {
            ++plateau;
            continue;
        }
        if ((now > before) == rising) {
            equalStart = false;
            plateau = 0;
            continue;
        }
        if (!equalStart) {
            const auto at = static_cast<std::uint32_t>(i - 1 - plateau);
            points[at] = {rising ? TurningPoint::kMaximum : TurningPoint::kMinimum, before, plateau};
            largestTurn = anyTurn ? std::max(largestTurn, before) : before;
            smallestTurn = anyTurn ? std::min(smallestTurn, before) : before;
            anyTurn = true;
        }
        rising = !rising;
        equalStart = false;
        plateau = 0;
    }
}

void ExtremumTree::prune()
{
    pruned.clear();
    // Kept points in index order; a turn within one code of the level before it is noise, and
    // so is the turn that led to it.
    std::vector<std::map<std::uint32_t, TurningPoint>::const_iterator> kept;
    int reference = firstValue;
    for (auto it = points.begin(); it != points.end(); ++it) {
        if (std::abs(static_cast<int>(it->second.value) - reference) >= 2) {
            kept.push_back(it);
            reference = it->second.value;
            continue;
        }
        if (!kept.empty())
            kept.pop_back();
        reference = kept.empty() ? firstValue : kept.back()->second.value;
    }
    for (const auto& it : kept)
        pruned.insert(*it);
}

}  // namespace kiv
