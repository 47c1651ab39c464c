#pragma once
// Refinements of the ranges the VANE pass leaves in a main list at ten samples a second:
// still upright periods become sedentary, stepping whose strides look like pedalling becomes
// cycling, and long vibrating sedentary periods become seated transport.

#include <cstdint>
#include <vector>

namespace kiv {

class DatxDataSection_Accelerometer;
class KivRangeDataList_Fast;
struct StepLevelHistogram;

// Counts per g of the section's samples and the code of 0 g.
std::uint32_t countsPerG(const DatxDataSection_Accelerometer& section);
std::uint32_t midpointCode(const DatxDataSection_Accelerometer& section);

// An upright range away from stepping becomes sedentary when its chunks are mostly still
// (over 80 %) and not mostly vertical (under 90 %): a thigh at rest but not straight down.
void reclassifyStillUpright(DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list);

// Each step event of a stepping range gets the median z level of the raw samples since the
// step before it.
void assignStepZLevels(DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list);

// Step events per level over every stepping range, the histogram's peaks and the reference
// level chosen among them.
void buildStepLevelHistogram(StepLevelHistogram& histogram, const KivRangeDataList_Fast& list,
                             std::uint32_t countsPerG, std::uint32_t midpoint);
// The peak with the most step events within half a g of the midpoint; the midpoint when none.
void selectReferenceLevel(StepLevelHistogram& histogram, const std::vector<std::uint16_t>& peaks,
                          std::uint32_t countsPerG, std::uint32_t midpoint);

// A stepping range of more than a minute whose steps are mostly above the reference level by
// the margin becomes cycling.
void detectCycling(const DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list,
                   std::int32_t referenceLevel);

// A sedentary range of more than five minutes that vibrates within bounds, with long movement
// and few posture changes, becomes seated transport. `sampleRate` is the recording's, in Hz.
void detectSeatedTransport(std::uint32_t countsPerG, std::uint32_t sampleRate, KivRangeDataList_Fast& list);

}  // namespace kiv
