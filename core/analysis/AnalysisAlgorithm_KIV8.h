#pragma once
// Algorithm of the KIV8 and LapTAC summary records: one record per epoch with the logger's own
// activity code, its step count and how long of it was spent stepping. Sample numbers count
// tenths of a second; haptic and engagement events go to the event list.

#include <cstdint>

#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

class KivRangeDataList_Fast;
struct Kiv8SectionRecord;

class AnalysisAlgorithm_KIV8 : public AnalysisAlgorithm {
public:
    static constexpr std::uint32_t kOutputFrequency = 10;
    // Sedentary time is painted back this far before the look-back the logger reports.
    static constexpr std::uint32_t kLookBackMargin = 150;

    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
    bool canProcess(const DatxDataSection& section) const override;

    // Paints [first, last] sedentary behind the last range of `main`, leaving the samples of
    // stepping ranges as they are. The first range of the list is never repainted.
    static void paintSedentary(std::uint32_t first, std::uint32_t last, KivRangeDataList_Fast& main);

private:
    static void addActivity(const Kiv8SectionRecord& record, std::uint32_t first, std::uint32_t last,
                            KivRangeDataList_Fast& main);
};

}  // namespace kiv
