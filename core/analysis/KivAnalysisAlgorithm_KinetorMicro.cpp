/*
 * Translates the logger's stored records into the form the per-second base class reads, and places
 * step events from the logger's own counts. The base calls canProcess before readRecords, which is
 * what makes the unchecked cast there valid.
 */
#include "core/analysis/KivAnalysisAlgorithm_KinetorMicro.h"

#include <algorithm>

#include "core/analysis/RecordSteppingRange.h"
#include "core/parse/DatxDataSection_KinetorMicro.h"

namespace kiv {

bool KivAnalysisAlgorithm_KinetorMicro::canProcess(const DatxDataSection& section) const
{
    return section.kind == DATX_SECTION_KINETOR_MICRO &&
           dynamic_cast<const DatxDataSection_KinetorMicro*>(&section) != nullptr;
}

std::vector<KivAnalysisAlgorithm_PerSecondRecords::Record> KivAnalysisAlgorithm_KinetorMicro::readRecords(
    const DatxDataSection& section) const
{
    const auto& stored = static_cast<const DatxDataSection_KinetorMicro&>(section).records;
    std::vector<Record> records;
    records.reserve(stored.size());
    for (const KinetorMicroRecord& s : stored) {
        Record r;
        r.seconds = s.duration;
        // Second i becomes bit i, the layout the base class tests: seconds 0 and 2 upright give 5.
        for (std::size_t i = 0; i < s.uprightFlags.size(); ++i)
            r.uprightFlags |= s.uprightFlags[i] ? static_cast<std::uint16_t>(1u << i) : 0;
        r.steps = s.steps;
        r.stepsPerSecond = s.stepsPerSecond;
        r.stillness = {0, s.meanX, s.meanY, s.meanZ, s.absSumDiff};
        records.push_back(r);
    }
    return records;
}

bool KivAnalysisAlgorithm_KinetorMicro::placeStepEvents(const Record& record, KivRangeData_Stepping& range) const
{
    // The cap at 15 keeps the index inside stepsPerSecond when a record lasts longer.
    const std::uint32_t seconds = std::min<std::uint32_t>(record.length / kOutputFrequency, kOrdinarySeconds);
    for (std::uint32_t second = 0; second < seconds; ++second) {
        const std::uint32_t steps = record.stepsPerSecond[second];
        const std::uint32_t secondStart = record.firstSample + second * kOutputFrequency;
        // Dividing by steps + 1 keeps events off the second's first sample: 3 steps land at
        // offsets 5, 10 and 15.
        for (std::uint32_t k = 1; k <= steps; ++k)
            addStepEvent(range, secondStart + k * (kOutputFrequency / (steps + 1)));
    }
    // The logger said it stepped: the range stands even when no second holds a step.
    return true;
}

}  // namespace kiv
