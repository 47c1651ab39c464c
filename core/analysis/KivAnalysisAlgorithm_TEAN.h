#pragma once
// "TEAN": the VANE classification with still upright periods made sedentary and non-wear taken
// from validation; on every day of over 20 hours the longest long sedentary bout becomes the
// primary lying bout, extended over the sedentary bouts near it.
#include <cstdint>

#include "core/analysis/AnalysisAlgorithm.h"
#include "core/analysis/PrimaryLyingSettings.h"

namespace kiv {

class AlgorithmParams;
class AlgorithmParams_TEAN;
class KivRangeData;
class KivRangeDataList_Fast;

class KivAnalysisAlgorithm_TEAN : public AnalysisAlgorithm {
public:
    // Three-axis accelerometer data.
    bool canProcess(const DatxDataSection& section) const override;
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;

    // The record's values when it is TEAN's, else the defaults.
    static AlgorithmParams_TEAN readParameters(const AlgorithmParams& params);
    // Marks at most one primary lying bout in the day [dayFirst, dayLast] and extends every
    // primary lying bout of the list.
    static void detectPrimaryLying(PrimaryLyingSettings& settings, KivRangeDataList_Fast& list,
                                   std::uint32_t dayFirst, std::uint32_t dayLast);
    // True when `range` ends an extension; adds its steps and upright time to the totals.
    static bool stopsLyingExtension(const PrimaryLyingSettings& settings, const KivRangeData& range,
                                    std::int32_t& steps, std::int64_t& uprightSamples);

private:
    static void extendLying(const PrimaryLyingSettings& settings, KivRangeDataList_Fast& list);
};

}  // namespace kiv
