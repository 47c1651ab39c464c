#pragma once
// Sitting and standing from the tilt of the thigh alone: x, the axis along the thigh, reads
// near 1 g when it hangs straight and near 0 g when it lies level. A running lower quartile
// of x keeps a stride's swing from counting as a posture, and the gap between the two levels
// keeps a thigh near 45 degrees from flickering between postures.
#include <cstdint>

#include "core/analysis/KivRangeType.h"

namespace kiv {

class AccelChunk;
class AccelChunk_Uncompressed;
class AccelDataChunkList;
class KivRangeDataList_Fast;
struct AccelSectionSettings;

struct StacPostureState {
    // x below this turns sedentary into upright (the thigh within 30 degrees of vertical).
    std::uint16_t uprightEnterLevel = 0;
    // x above this turns upright into sedentary (the thigh within 60 degrees of level).
    std::uint16_t uprightLeaveLevel = 0;
    std::int32_t previousState = RANGE_SEDENTARY;
    std::int32_t state = RANGE_SEDENTARY;
    std::uint32_t segmentFirst = 0;
    std::uint32_t segmentLast = 0;
    std::int32_t sampleRate = 0;
    std::int32_t fullScale = 256;
};

// Levels, rate and full scale of the recording.
void setStacLevels(StacPostureState& state, const AccelSectionSettings& settings);
void initStacPostureState(StacPostureState& state, const AccelChunk& firstChunk);
// Appends the sedentary and upright ranges of the chunk list to the main list, which must
// count at the recording's own rate; at any other rate nothing is classified.
void classifyStacPostures(StacPostureState& state, const AccelDataChunkList& chunkList,
                          KivRangeDataList_Fast& mainList);
void classifyUncompressedChunk(StacPostureState& state, const AccelChunk_Uncompressed& chunk,
                               KivRangeDataList_Fast& mainList);

}  // namespace kiv
