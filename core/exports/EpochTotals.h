#pragma once
// What a window of analysis samples holds: samples per range type, steps, transitions and the
// activity score. Counts are at the range list's sample frequency.

#include <cstdint>

namespace kiv {

class KivAnalyser;
class KivRangeDataList_Fast;

struct EpochTotals {
    void reset() { *this = EpochTotals{}; }
    // The window [first, last] of the analyser's main range list, the ranges at its edges cut.
    void fillFromRanges(const KivAnalyser& analyser, std::uint32_t first, std::uint32_t last);
    // The same from a selection of [first, last] the caller made (cut, with attributes) and
    // keeps for more counting: copying a day's stride entries is most of the cost.
    void fillFromSelection(const KivAnalyser& analyser, std::uint32_t first, std::uint32_t last,
                           const KivRangeDataList_Fast& selection);

    // 0 when the analyser has no algorithm.
    std::uint32_t sampleFrequency = 1;
    std::uint32_t sedentaryToUprightCount = 0;
    std::uint32_t uprightToSedentaryCount = 0;
    // Two steps per stride entry.
    std::uint32_t stepCount = 0;
    std::uint32_t cyclingStepCount = 0;
    std::uint32_t sedentarySamples = 0;
    std::uint32_t uprightSamples = 0;
    std::uint32_t steppingSamples = 0;
    std::uint32_t nonWearSamples = 0;
    std::uint32_t primaryLyingSamples = 0;
    std::uint32_t secondaryLyingSamples = 0;
    std::uint32_t lyingFrontSamples = 0;
    std::uint32_t lyingBackSamples = 0;
    std::uint32_t lyingLeftSamples = 0;
    std::uint32_t lyingRightSamples = 0;
    std::uint32_t dataErrorSamples = 0;
    std::uint32_t upsideDownSamples = 0;
    std::uint32_t stuckSamples = 0;
    std::uint32_t cyclingSamples = 0;
    std::uint32_t seatedTransportSamples = 0;
    // MET-hours.
    double activityScore = 0.0;
};

}  // namespace kiv
