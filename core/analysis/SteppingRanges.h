#pragma once
// Stepping ranges within the upright ranges, found from the step cycles of the smoothed
// ten-per-second posture series, with one step event per stride.

#include <cstdint>
#include <map>
#include <vector>

namespace kiv {

class KivRangeDataList_Fast;
struct StepDetectionSettings;

// Pairs the cycles of every upright range and merges the stepping ranges found into the list.
// An upright range whose last cycle may run on ends a sample or two later, and the sedentary
// range after it starts that much later.
void detectSteppingRanges(const StepDetectionSettings& settings, const std::vector<std::uint16_t>& smoothed,
                          KivRangeDataList_Fast& list, std::uint16_t stepAmplitude);

// One stepping range (202) per run of cycles: from its first remaining cycle minimum to the
// sample before its run-end marker.
void buildSteppingRanges(const std::map<std::uint32_t, std::uint16_t>& minima,
                         const std::vector<std::uint32_t>& runEnds, KivRangeDataList_Fast& steps);

// One step event per cycle minimum inside each stepping range, carrying the cycle amplitude.
void attachStepEvents(KivRangeDataList_Fast& steps, const std::map<std::uint32_t, std::uint16_t>& amplitudes,
                      const std::map<std::uint32_t, std::uint16_t>& minima);

}  // namespace kiv
