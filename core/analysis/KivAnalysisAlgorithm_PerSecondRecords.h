#pragma once
// Base of the algorithms for loggers that classify each second themselves and store 15-second
// records: upright flags per second, step information and a mean orientation. The ranges are
// rebuilt from the records in twentieths of a second.

#include <array>
#include <cstdint>
#include <vector>

#include "core/analysis/AnalysisAlgorithm.h"
#include "core/analysis/RecordNonWear.h"

namespace kiv {

class KivRangeDataList_Fast;
class KivRangeData_Stepping;

class KivAnalysisAlgorithm_PerSecondRecords : public AnalysisAlgorithm {
public:
    static constexpr std::uint32_t kOutputFrequency = 20;
    static constexpr std::int32_t kOrdinarySeconds = 15;
    // Longest stretch between two step events that still counts as stepping, in seconds.
    static constexpr std::uint32_t kGapLimitSeconds = 3;

    // One record as the passes read it, whatever the family.
    struct Record {
        // A record of other than 15 seconds is a stretch without per-second information.
        std::int32_t seconds = kOrdinarySeconds;
        std::uint16_t uprightFlags = 0;  // bit i: second i upright
        std::int32_t steps = 0;
        std::uint16_t stepMap = 0;
        std::array<std::uint16_t, kOrdinarySeconds> stepsPerSecond{};
        RecordStillness stillness;
        std::uint32_t firstSample = 0;
        std::uint32_t length = 0;
    };

    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;

    std::uint32_t gapLimit = 0;

protected:
    virtual std::vector<Record> readRecords(const DatxDataSection& section) const = 0;
    // The step events of a record with steps; false drops its stepping range.
    virtual bool placeStepEvents(const Record& record, KivRangeData_Stepping& range) const = 0;

private:
    void addPostureRanges(const std::vector<Record>& records, KivRangeDataList_Fast& main) const;
    void addSteppingRanges(const std::vector<Record>& records, KivRangeDataList_Fast& main) const;
    void addUprightGaps(KivRangeDataList_Fast& stepping) const;
};

}  // namespace kiv
