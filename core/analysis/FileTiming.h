#pragma once
// The timing of one recording file: its start and its split into days and hours, set after
// each parse from the sample count and rate of its data section.

#include <cstdint>

#include "core/analysis/RecordingDays.h"
#include "core/parse/DateTime.h"

namespace kiv {

class FileTiming {
public:
    // A recording shorter than one second has no last second and leaves the timing as it is,
    // as do a count or rate of 0 and a start that is no calendar time.
    void set(std::uint32_t sampleCount, std::uint32_t sampleRate, const DateTime& startTime);
    RecordingDays makeRecordingDays(std::uint32_t lastSecond) const;

    DateTime start;
    RecordingDays days;
};

}  // namespace kiv
