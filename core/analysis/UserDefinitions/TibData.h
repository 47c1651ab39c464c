#pragma once
// Time-in-bed data of one analysed recording: one TibDay and one TibDaySummary per recording
// day, and the algorithm that produced the beds.

#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/UserDefinitions/TibDay.h"
#include "core/analysis/UserDefinitions/TibDaySummary.h"
#include "core/parse/DateTime.h"

namespace kiv {

class TibData {
public:
    void clear();
    // Days from `start`, one per 86,400 s; the first and the last may be partial.
    void initialiseDays(const DateTime& start, std::size_t dayCount, bool firstPartial, bool lastPartial);
    // Every day takes its detected bed, if any, as its time in bed.
    void adoptDetectedBeds();
    // Re-expresses every day's sample numbers at `frequency` samples per second, so that the
    // beds line up with a range list of that frequency. A frequency of 0 changes nothing.
    void useSampleFrequency(std::int32_t frequency);

    std::string algorithmCode;
    std::string algorithmVersion;
    std::string fileAlgorithmName;
    std::string fileAlgorithmVersion;
    std::vector<TibDay> days;
    std::vector<TibDaySummary> daySummaries;
    double validDayUprightSamples = 0.0;
    std::uint32_t validDaySteps = 0;
};

}  // namespace kiv
