#include "core/analysis/KivAnalysisAlgorithm_ROQ8.h"

#include <bit>

#include "core/analysis/RecordSteppingRange.h"
#include "core/parse/DatxDataSection_ROQ8.h"

namespace kiv {

namespace {
constexpr std::uint16_t kFirstHalfSeconds = 0x00FF;  // seconds 0 to 7
constexpr std::uint16_t kSecondHalfSeconds = 0x7F00;  // seconds 8 to 14
// The logger marks seconds 0 to 14 only; whatever bit 15 holds is not a second of the record.
constexpr std::uint16_t kRecordSeconds = kFirstHalfSeconds | kSecondHalfSeconds;
}  // namespace

bool KivAnalysisAlgorithm_ROQ8::canProcess(const DatxDataSection& section) const
{
    return section.kind == DATX_SECTION_ROQ8 && dynamic_cast<const DatxDataSection_ROQ8*>(&section) != nullptr;
}

std::vector<KivAnalysisAlgorithm_PerSecondRecords::Record> KivAnalysisAlgorithm_ROQ8::readRecords(
    const DatxDataSection& section) const
{
    const auto& stored = static_cast<const DatxDataSection_ROQ8&>(section).records;
    std::vector<Record> records;
    records.reserve(stored.size());
    for (const Roq8EventRecord& s : stored) {
        Record r;
        r.seconds = s.duration;
        r.uprightFlags = s.orientationMap & kRecordSeconds;
        r.steps = s.steps;
        r.stepMap = s.stepMap & kRecordSeconds;
        r.stillness = {0, s.averageX, s.averageY, s.averageZ, s.absSumDiff};
        records.push_back(r);
    }
    return records;
}

bool KivAnalysisAlgorithm_ROQ8::placeStepEvents(const Record& record, KivRangeData_Stepping& range) const
{
    const auto strides = static_cast<std::uint32_t>(record.steps / 2);
    const std::uint16_t steppingUpright = record.uprightFlags & record.stepMap;
    if (strides == static_cast<std::uint32_t>(std::popcount(record.stepMap))) {
        // The map holds one stride per second: each goes to the start of its second.
        for (std::uint32_t second = 0; second < kOrdinarySeconds; ++second) {
            if ((steppingUpright & (1u << second)) != 0)
                addStepEvent(range, record.firstSample + second * kOutputFrequency + (second == 0 ? 1 : 0));
        }
    } else {
        std::uint32_t first = range.firstSample;
        std::uint32_t last = range.lastSample;
        const std::uint32_t middle = range.firstSample + record.length / 2;
        // Stepping confined to one half of the record is spread over that half only.
        if (steppingUpright != 0 && (steppingUpright & kFirstHalfSeconds) == 0)
            first = middle;
        if (steppingUpright != 0 && (steppingUpright & kSecondHalfSeconds) == 0)
            last = middle;
        spreadStepEvents(range, first, last, strides, true);
    }
    return !range.steps.empty();
}

}  // namespace kiv
