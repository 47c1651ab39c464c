/*
 * Gives passes over raw samples a view of three accelerometer channels, or nothing when the
 * section does not fit.
 */
#include "core/analysis/ThreeAxisSamples.h"

#include <algorithm>

#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

const DatxDataSection_Accelerometer* threeAxisAccelerometer(const DatxDataSection& section)
{
    const auto* accelerometer = dynamic_cast<const DatxDataSection_Accelerometer*>(&section);
    if (accelerometer == nullptr || section.kind != DATX_SECTION_ACCELEROMETER || accelerometer->settings.axes != 3)
        return nullptr;
    return accelerometer;
}

std::optional<ThreeAxisSamples> ThreeAxisSamples::of(const DatxDataSection& section, std::int32_t listFrequency)
{
    const auto* accelerometer = threeAxisAccelerometer(section);
    if (accelerometer == nullptr || accelerometer->channels.size() < 3 || listFrequency <= 0)
        return std::nullopt;
    const auto& channels = accelerometer->channels;
    // The view holds references into the section, which must outlive it. The shortest channel sets
    // how many samples can be read on every axis. 100 raw samples a second under a list of 10 give
    // a ratio of 10; a raw rate below the list's gives 1.
    return ThreeAxisSamples{*accelerometer,
                            channels[0],
                            channels[1],
                            channels[2],
                            std::min({channels[0].size(), channels[1].size(), channels[2].size()}),
                            std::max<std::uint32_t>(1, accelerometer->settings.sampleRate /
                                                           static_cast<std::uint32_t>(listFrequency))};
}

}  // namespace kiv
