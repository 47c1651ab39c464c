#pragma once
// Valid-day validation of the loggers that store 15-second summary records instead of samples.
// At a fixed 10 samples per second it rebuilds non-wear (long unchanged stretches) and stepping
// (evenly spaced step events) from the records and judges each day by them; those ranges are
// working material and are not kept.

#include <cstdint>

#include "core/validate/ValidationAlgorithm.h"

namespace kiv {

class DatxDataSection_KIV8;

class ValidationAlgorithm_KIV8 : public ValidationAlgorithm {
public:
    static constexpr std::uint32_t kSamplesPerSecond = 10;
    // A record breaks a still run when an axis moves by more than this many codes...
    static constexpr int kStillAxisTolerance = 2;
    // ...or its activity exceeds this.
    static constexpr std::int32_t kStillCountLimit = 20;
    static constexpr std::uint32_t kShortestNonWearSeconds = 3600;
    static constexpr std::uint32_t kMostNonWearSeconds = 50400;  // 14 h
    static constexpr std::uint32_t kFewestSteps = 500;
    static constexpr std::uint32_t kStepsPerStepEvent = 4;

    ValidationAlgorithm_KIV8() { name = "KIV8"; }

    void validate(DatxFileParser& parser) override;
    void addStillRanges(const DatxDataSection_KIV8& section, KivRangeDataList_Fast& list);
    void addSteppingRanges(const DatxDataSection_KIV8& section, KivRangeDataList_Fast& list);
    void decideDay(std::size_t day, const KivRangeDataList_Fast& list, double step);

    std::uint32_t sampleFrequency = kSamplesPerSecond;
};

}  // namespace kiv
