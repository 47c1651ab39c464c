#pragma once
// The spans the event exports cut the main range list into: one per stride of a stepping or
// cycling range, one per range of any other type, each with its activity score in MET-hours.

#include <cstdint>
#include <map>

#include "core/analysis/KivRangeData.h"
#include "core/analysis/StepEvent.h"
#include "core/exports/activityScores.h"

namespace kiv {

struct StrideSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    double seconds = 0.0;
    double activityScore = 0.0;
    // Of the entry the stride starts at; 0 for a range without entries.
    std::uint8_t amplitude = 0;
};

// The step entries of a stepping or cycling range in sample order; none for other ranges.
const std::map<std::uint32_t, StepEvent>& stepEntriesOf(const KivRangeData& range);

bool isStridingType(std::int32_t type);

// One span from each entry to the next, and one from the last entry to the range's end; the
// samples before the first entry belong to none. A range without entries is one stride.
template <typename Visit>
void forEachStride(const KivRangeData& range, double f, Visit&& visit);

// A range row's score, `algorithmRate` being the samples per second of the analysis
// algorithm: 1.4 MET standing, 1.25 MET sedentary, lying or travelling, nothing for the rest.
double rangeActivityScore(std::int32_t type, std::uint32_t first, std::uint32_t last, double algorithmRate);

// (last - first + 1) / f with both converted to float first, as the event files always had it.
inline double singlePrecisionSeconds(std::uint32_t first, std::uint32_t last, std::uint32_t f)
{
    return static_cast<float>(last - first + 1) / static_cast<float>(f);
}

double strideSeconds(std::uint32_t a, std::uint32_t b, double f);

template <typename Visit>
void forEachStride(const KivRangeData& range, double f, Visit&& visit)
{
    const auto& entries = stepEntriesOf(range);
    std::uint32_t from = range.firstSample;
    std::uint8_t amplitude = 0;
    auto entry = entries.begin();
    if (entry != entries.end()) {
        from = entry->first;
        amplitude = entry->second.amplitude;
        for (++entry; entry != entries.end(); ++entry) {
            visit(StrideSpan{from, entry->first - 1, strideSeconds(from, entry->first, f),
                             strideActivityScore(from, entry->first, f), amplitude});
            from = entry->first;
            amplitude = entry->second.amplitude;
        }
    }
    visit(StrideSpan{from, range.lastSample, strideSeconds(from, range.lastSample + 1, f),
                     strideActivityScore(from, range.lastSample + 1, f), amplitude});
}

}  // namespace kiv
