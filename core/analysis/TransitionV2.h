#pragma once
// A rise or a sit found at a change of the thigh's pitch class: pinned to the first sample past
// its threshold, dated, and judged clean or not from the six seconds either side.

#include <cstdint>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

class AccelDataChunkList;

class TransitionV2 {
public:
    static constexpr std::int32_t kRise = 0;
    static constexpr std::int32_t kSit = 1;
    // Pitch classes of the posture-transition entries: 5 is a thigh within 30 degrees of
    // vertical, 4 one between 30 and 60 degrees.
    static constexpr std::int32_t kUprightClass = 5;
    static constexpr std::int32_t kBetweenClass = 4;
    static constexpr double kUprightDegrees = 60.0;
    static constexpr double kSeatedDegrees = 30.0;
    static constexpr std::uint32_t kWindowSeconds = 6;

    TransitionV2(const TransitionV2&) = delete;
    TransitionV2& operator=(const TransitionV2&) = delete;
    virtual ~TransitionV2() = default;

    virtual bool isPastThreshold(double pitchDegrees) const = 0;

    // Throws AccelDataChunkList::InvalidChunkIndex when the chunk list is inconsistent.
    void evaluate(AccelDataChunkList& chunks, const DateTime& start, std::uint32_t first, std::uint32_t last);
    void findTransitionSample(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last);
    void checkValidity(AccelDataChunkList& chunks);
    // Fills the window values and the transition time from the window's smoothed pitch.
    void measure(AccelDataChunkList& chunks);

    std::uint32_t transitionSample = 0;
    std::uint32_t segmentFirst = 0;
    std::uint32_t segmentLast = 0;
    std::uint32_t windowFirst = 0;
    std::uint32_t windowLast = 0;
    std::int32_t fromClass = 0;
    std::int32_t toClass = 0;
    DateTime time{1900, 1, 1, 0, 0, 0};
    std::int32_t kind = kRise;
    bool valid = true;
    // Seconds the smoothed pitch took to cross from the class the transition leaves to the one
    // it enters: from the last sample before the transition sample still past the opposite
    // threshold (below 30 degrees before a rise, above 60 before a sit) to the transition sample.
    // 0 when the window holds no such sample: a crossing slower than the window is not measured.
    float transitionTime = 0.0f;
    // One value per sample of the window: the thigh's smoothed inclination from the vertical in
    // tenths of a degree (90 degrees less the pitch): 0 upright, 900 level, 1800 upside down.
    std::vector<std::int32_t> windowValues;

protected:
    explicit TransitionV2(std::int32_t kind) : kind(kind) {}
};

}  // namespace kiv
