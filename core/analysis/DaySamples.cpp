#include "core/analysis/DaySamples.h"

#include <algorithm>

#include "core/analysis/SampleRange.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

DaySamples daySamplesAt(const DayDataCharacteristics& day, std::uint32_t listFrequency)
{
    const std::uint32_t ratio = std::max<std::uint32_t>(1, day.sampleFrequency / listFrequency);
    const DaySamples samples{day.firstSample / ratio, day.lastSample / ratio};
    if (samples.last < samples.first)
        throw SampleRange::InvalidSampleNumber();
    return samples;
}

}  // namespace kiv
