#pragma once
// Where an event of the main range list lies: in days since 1899-12-30, on the clock, and in
// the raw accelerometer samples its AbsSumDiff is summed over.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

class DatxDataSection;
class DatxFileParser;
class KivAnalyser;

class EventTiming {
public:
    void take(const DatxFileParser& parser, const KivAnalyser& analyser);

    double dayNumber(std::uint32_t sample) const
    {
        return startDayNumber + sample / (static_cast<double>(rangeSampleFrequency) * 86'400.0);
    }
    // The recording start plus the sample's whole seconds, rounded half away from zero.
    DateTime approximateTime(std::uint32_t sample) const;
    // Raw-sample AbsSumDiff over the range samples [first, last]; 0 0 0 for a section
    // without raw samples. SampleRange::InvalidSampleNumber for a span that maps backwards.
    void absSumDiff(const DatxDataSection& section, std::uint32_t first, std::uint32_t last, std::uint32_t& x,
                    std::uint32_t& y, std::uint32_t& z) const;

    DateTime recordingStart;
    double startDayNumber = 0.0;
    std::uint32_t rangeSampleFrequency = 10;
    std::uint32_t rawSampleRate = 10;
    std::uint32_t lastRawSample = 0;
    // An accelerometer section holding at least one sample: the only one AbsSumDiff is taken of.
    bool hasRawSamples = false;
};

}  // namespace kiv
