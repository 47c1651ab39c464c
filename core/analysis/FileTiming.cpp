/*
 * Turns a data section's sample count and rate into a start time and a split into recording days.
 */
#include "core/analysis/FileTiming.h"

namespace kiv {

void FileTiming::set(std::uint32_t sampleCount, std::uint32_t sampleRate, const DateTime& startTime)
{
    if (sampleRate == 0 || sampleCount / sampleRate == 0 || !startTime.isValidCalendarTime())
        return;
    start = startTime;
    // Seconds count from 0: 250 samples at 100 a second hold 2 whole seconds, so the last is 1.
    days = makeRecordingDays(sampleCount / sampleRate - 1);
}

RecordingDays FileTiming::makeRecordingDays(std::uint32_t lastSecond) const
{
    RecordingDays split;
    split.build(lastSecond, start);
    return split;
}

}  // namespace kiv
