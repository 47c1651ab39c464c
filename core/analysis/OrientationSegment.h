#pragma once
// Where the pitch bin of a sedentary range's chunks changes: the orientation of the chunk
// that starts the segment.

#include <cstdint>
#include <vector>

#include "core/parse/DataChunks/ChunkOrientation.h"

namespace kiv {

struct OrientationSegment {
    ChunkOrientation orientation;
    float factor = 1.0f;
    std::vector<std::int32_t> values;
};

}  // namespace kiv
