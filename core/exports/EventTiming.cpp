/*
 * Converts sample numbers of the main range list into clock times and raw-sample spans. take must
 * run first, since the other methods rely on the start time, rates and last raw sample it stores.
 */
#include "core/exports/EventTiming.h"

#include <algorithm>
#include <cmath>

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/SampleRange.h"
#include "core/exports/computeSpanAbsSumDiff.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"

namespace kiv {

void EventTiming::take(const DatxFileParser& parser, const KivAnalyser& analyser)
{
    recordingStart = analyser.startDateTime;
    startDayNumber = recordingStart.toDayNumber();
    rangeSampleFrequency = static_cast<std::uint32_t>(analyser.mainRanges.sampleFrequency);
    // These defaults are set again on each call, so nothing of an earlier recording survives when
    // the section is not an accelerometer one.
    rawSampleRate = 10;
    lastRawSample = 0;
    hasRawSamples = false;
    const auto* accel = dynamic_cast<const DatxDataSection_Accelerometer*>(&parser.getDataSection());
    if (accel) {
        rawSampleRate = accel->settings.sampleRate;
        // An empty column has no last sample; its spans stay empty rather than wrap around.
        hasRawSamples = !accel->channels.empty() && !accel->channels.front().empty();
        if (hasRawSamples)
            lastRawSample = static_cast<std::uint32_t>(accel->channels.front().size() - 1);
    }
}

DateTime EventTiming::approximateTime(std::uint32_t sample) const
{
    // At 10 samples a second, sample 84 lies 8.4 seconds in and gives 8, while sample 85 gives 9.
    const float seconds = static_cast<float>(sample) / static_cast<float>(rangeSampleFrequency);
    DateTime time = recordingStart;
    time.addSeconds(static_cast<int>(std::lround(seconds)));
    return time;
}

void EventTiming::absSumDiff(const DatxDataSection& section, std::uint32_t first, std::uint32_t last,
                             std::uint32_t& x, std::uint32_t& y, std::uint32_t& z) const
{
    // Returning here leaves x, y and z as they came in, so the caller has to set them to 0
    // beforehand.
    if (!hasRawSamples || rangeSampleFrequency == 0)
        return;
    // The ratio is a whole number: at 20 raw samples to 10, k is 2 and the samples 80 to 229 map
    // to 160 to 459. The products are formed in 64 bits so that they cannot overflow before being
    // limited to the last raw sample.
    const std::uint64_t k = rawSampleRate / rangeSampleFrequency;
    const std::uint64_t end = std::min<std::uint64_t>(lastRawSample, k * last + 1);
    const std::uint64_t start = std::min<std::uint64_t>(lastRawSample, k * first);
    if (end < start)
        throw SampleRange::InvalidSampleNumber();
    computeSpanAbsSumDiff(section, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), x, y, z);
}

}  // namespace kiv
