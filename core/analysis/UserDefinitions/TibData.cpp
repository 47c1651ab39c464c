/*
 * Sets up the day records of a recording, turns detected beds into the time in bed and rescales
 * sample numbers. The days are created first; adopting beds is meaningful once detection has
 * filled the bed fields, and rescaling treats detected and user numbers alike.
 */
#include "core/analysis/UserDefinitions/TibData.h"

namespace kiv {

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;

// `value` counted at `from` samples per second, counted at `to`. The same integer steps as a
// user-definitions file's numbers take, so that both sources agree sample for sample.
std::uint32_t convert(std::uint32_t value, std::int32_t from, std::int32_t to)
{
    if (from < to)
        return value * static_cast<std::uint32_t>(to / from);
    return value / static_cast<std::uint32_t>(from / to);
}

}  // namespace

void TibData::clear()
{
    days.clear();
    daySummaries.clear();
    algorithmCode.clear();
    algorithmVersion.clear();
    fileAlgorithmName.clear();
    fileAlgorithmVersion.clear();
}

// The first day is tested first, so a recording of a single day takes its flag from firstPartial
// and ignores lastPartial.
void TibData::initialiseDays(const DateTime& start, std::size_t dayCount, bool firstPartial, bool lastPartial)
{
    days.clear();
    for (std::size_t k = 0; k < dayCount; ++k) {
        TibDay day;
        day.date = start;
        day.date.addSeconds(static_cast<int>(k) * kSecondsPerDay);
        if (k == 0)
            day.partialDay = firstPartial;
        else if (k == dayCount - 1)
            day.partialDay = lastPartial;
        days.push_back(std::move(day));
        daySummaries.emplace_back();
    }
}

// A day without a detected bed has its user time cleared, so this overwrites times that were
// loaded or entered before.
void TibData::adoptDetectedBeds()
{
    for (TibDay& day : days) {
        day.userDefined = day.bedFound;
        day.userFirst = day.bedFound ? day.bedFirst : 0;
        day.userLast = day.bedFound ? day.bedLast : 0;
    }
}

void TibData::useSampleFrequency(std::int32_t frequency)
{
    if (frequency <= 0)
        return;
    for (TibDay& day : days) {
        // A frequency of zero or less gives no scale to convert from, so such a day only takes the
        // new one.
        if (day.sampleFrequency <= 0 || day.sampleFrequency == frequency) {
            day.sampleFrequency = frequency;
            continue;
        }
        // From 20 to 10 per second, sample 205 becomes 102.
        for (std::uint32_t* value : {&day.bedFirst, &day.bedLast, &day.userFirst, &day.userLast})
            *value = convert(*value, day.sampleFrequency, frequency);
        day.sampleFrequency = frequency;
    }
}

}  // namespace kiv
