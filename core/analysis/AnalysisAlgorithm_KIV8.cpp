/*
 * Turns summary records into ranges of tenth-second samples. place first gives each record its
 * span; analyse then makes three passes over the records: one for events and activity, one that
 * gathers stillness values for RecordNonWear, and one that marks records without data again. The
 * order matters, because a later pass has to win over what an earlier one painted. Records with
 * steps go through addActivity, which divides the span between stepping and upright, while a
 * look-back goes to paintSedentary, which rewrites ranges already in the main list.
 */
#include "core/analysis/AnalysisAlgorithm_KIV8.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RecordNonWear.h"
#include "core/analysis/RecordSteppingRange.h"
#include "core/parse/DatxDataSection_KIV8.h"

namespace kiv {

namespace {

constexpr std::int32_t kActivityUpright = 1;
constexpr std::int32_t kActivitySedentary = 2;

// Where a record lies: every pass places the records alike, each for its duration times its
// multiplier, so that events, activity, non-wear and data errors agree.
struct Placement {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    // Meaningful only for a non-zero length: with length 0 it gives first - 1, which wraps at
    // sample 0, so callers test the length first.
    std::uint32_t last() const { return first + length - 1; }
};

std::vector<Placement> place(const std::vector<Kiv8SectionRecord>& records)
{
    std::vector<Placement> placements;
    placements.reserve(records.size());
    std::uint64_t position = 0;
    for (const Kiv8SectionRecord& r : records) {
        // Negative counts are taken as zero, which leaves the record with length 0 and no range of
        // its own.
        const std::uint64_t seconds = std::uint64_t{static_cast<std::uint32_t>(std::max(r.epochs, 0))} *
                                      static_cast<std::uint32_t>(std::max(r.epochSeconds, 0));
        Placement p;
        p.first = static_cast<std::uint32_t>(std::min<std::uint64_t>(position, UINT32_MAX));
        // The cap keeps first + length within 32 bits. Four epochs of 15 s starting at sample 1200
        // give length 600 and last sample 1799.
        p.length = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(seconds * AnalysisAlgorithm_KIV8::kOutputFrequency, UINT32_MAX - p.first));
        placements.push_back(p);
        position += p.length;
    }
    return placements;
}

}  // namespace

bool AnalysisAlgorithm_KIV8::canProcess(const DatxDataSection& section) const
{
    // Testing the dynamic type as well as the kind is what allows analyse to use a plain
    // static_cast.
    return section.kind == DATX_SECTION_KIV8 && dynamic_cast<const DatxDataSection_KIV8*>(&section) != nullptr;
}

std::int32_t AnalysisAlgorithm_KIV8::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    sampleFrequency = kOutputFrequency;
    KivRangeDataList_Fast& main = outputs.mainRanges;
    main.sampleFrequency = kOutputFrequency;
    outputs.eventRanges.sampleFrequency = kOutputFrequency;
    const auto& records = static_cast<const DatxDataSection_KIV8&>(inputs.dataSection).records;
    const std::vector<Placement> placements = place(records);

    for (std::size_t i = 0; i < records.size(); ++i) {
        const Kiv8SectionRecord& r = records[i];
        const Placement& p = placements[i];
        if (p.length > 0) {
            if (r.engagementEvent != 0)
                outputs.eventRanges.addRange(p.first, p.last(), RANGE_ENGAGEMENT);
            if (r.hapticEvent != 0)
                outputs.eventRanges.addRange(p.first, p.last(), RANGE_HAPTIC);
            // Missing data outranks steps, and steps outrank the posture code, so a record coded
            // sedentary that has steps is still painted as activity.
            if (r.postureCode == Kiv8SectionRecord::kPostureNoData) {
                main.addRange(p.first, p.last(), RANGE_DATA_ERROR);
            } else if (static_cast<std::int64_t>(r.steps) * r.epochSeconds > 0) {
                addActivity(r, p.first, p.last(), main);
            } else if (r.postureCode == kActivityUpright) {
                main.addRange(p.first, p.last(), RANGE_UPRIGHT);
            } else if (r.postureCode == kActivitySedentary || i == 0 || records[i - 1].word10Value == 0) {
                main.addRange(p.first, p.last(), RANGE_SEDENTARY);
            } else {
                // The logger saw the wearer sit down some time ago: the look-back says how long.
                const std::uint32_t lookBack =
                    static_cast<std::uint32_t>(records[i - 1].word10Value) * kOutputFrequency + kLookBackMargin;
                // A value of 60 in the previous record gives 60 * 10 + 150 = 750 samples, so a
                // record starting at 6000 is painted from 5250. A look-back longer than the
                // recording so far starts at sample 0.
                paintSedentary(p.first > lookBack ? p.first - lookBack : 0, p.last(), main);
            }
        }
        setProgress(static_cast<double>(i) / static_cast<double>(records.size()));
    }

    std::vector<RecordStillness> stillness;
    stillness.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Kiv8SectionRecord& r = records[i];
        stillness.push_back({placements[i].first, r.meanX, r.meanY, r.meanZ, r.absSumDiff});
    }
    RecordNonWear::addRanges(stillness, main);

    // Non-wear never hides that the logger had no data.
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Look-back painting spares only stepping, so it too may have covered a record without
        // data; this pass marks it again.
        if (records[i].postureCode == Kiv8SectionRecord::kPostureNoData && placements[i].length > 0)
            main.addRange(placements[i].first, placements[i].last(), RANGE_DATA_ERROR);
    }
    setProgress(1.0);
    return kStatusOk;
}

void AnalysisAlgorithm_KIV8::addActivity(const Kiv8SectionRecord& record, std::uint32_t first, std::uint32_t last,
                                         KivRangeDataList_Fast& main)
{
    const std::int64_t steps = static_cast<std::int64_t>(record.steps) * record.epochSeconds;
    std::uint32_t stepFirst = first;
    std::uint32_t stepLast = last;
    // Whatever of the record is not stepping is upright; a record stepping throughout has none,
    // and its bounds are not worked out by subtraction, which wraps at sample 0.
    bool upright = false;
    std::uint32_t uprightFirst = 0;
    std::uint32_t uprightLast = 0;
    // The reported stepping time counts only if it exceeds a tenth of a second per step; otherwise
    // the whole span is stepping.
    if (record.steppingSeconds > static_cast<float>(steps) / 10.0f) {
        const std::uint32_t length = last - first + 1;
        // For the span 0 to 599 and 20 s of stepping this is 200 samples: 0 to 199 when the
        // stepping came at the start, else 400 to 599, with upright in the rest. Clamping to the
        // length turns an overlong time into stepping throughout.
        const auto stepping = static_cast<std::uint32_t>(std::min<double>(
            static_cast<double>(std::lround(record.steppingSeconds * static_cast<float>(kOutputFrequency))), length));
        upright = stepping > 0 && stepping < length;
        if (upright && record.steppingAtStart != 0) {
            stepLast = first + stepping - 1;
            uprightFirst = stepLast + 1;
            uprightLast = last;
        } else if (upright) {
            stepFirst = last - stepping + 1;
            uprightFirst = first;
            uprightLast = stepFirst - 1;
        }
    }
    if (auto range = createSteppingRange(stepFirst, stepLast)) {
        const auto strides = static_cast<std::uint32_t>(std::min<std::int64_t>(steps / 2, UINT32_MAX));
        // The events must be in place before the move below hands the range to the list. Two steps
        // make one stride, so 61 steps give 30.
        spreadStepEvents(*range, stepFirst, stepLast, strides);
        main.insertRange(std::move(range));
    }
    if (upright)
        main.addRange(uprightFirst, uprightLast, RANGE_UPRIGHT);
}

void AnalysisAlgorithm_KIV8::paintSedentary(std::uint32_t first, std::uint32_t last, KivRangeDataList_Fast& main)
{
    if (main.empty())
        return;
    KivRangeDataList_Fast painted;
    painted.sampleFrequency = main.sampleFrequency;
    std::uint32_t to = last;
    // Walks back from the newest range, collecting paint in a separate list so that the indexes of
    // main stay valid. With ranges starting at 0, 300, 600 (stepping) and 900, painting 450 to
    // 1799 collects 900 to 1799, skips 600 to 899 and ends with 450 to 599.
    for (std::size_t i = main.count() - 1; i >= 1; --i) {
        const KivRangeData& r = main.range(i);
        if (r.lastSample < first)
            break;
        const bool stepping = r.type == RANGE_STEPPING;
        if (r.firstSample <= first) {
            if (!stepping)
                painted.addRange(first, to, RANGE_SEDENTARY);
            break;
        }
        if (!stepping)
            painted.addRange(r.firstSample, to, RANGE_SEDENTARY);
        else if (to > r.lastSample + 1)
            painted.addRange(r.lastSample + 1, to, RANGE_SEDENTARY);
        // Cannot wrap: firstSample is greater than first here, hence at least 1.
        to = r.firstSample - 1;
    }
    main.mergeRanges(painted);
}

}  // namespace kiv
