#pragma once
// Posture seconds of a sedentary range, apart for compressed and uncompressed chunks, and how
// often the posture changes.

#include <cstdint>
#include <map>

#include "core/analysis/OrientationSegment.h"
#include "core/parse/AccelSectionSettings.h"

namespace kiv {

class AccelDataChunkList;

class OrientationStats {
public:
    virtual ~OrientationStats() = default;

    // Posture code of a chunk's orientation: 200 upright, 150 upside down, 102 lying left,
    // 103 lying right, 104 lying on the back, 105 lying on the front.
    static std::int32_t postureCode(const ChunkOrientation& orientation);
    // Whether two chunk orientations lie more than one clock position apart in pitch, or in
    // roll (on the same half of the clock face; on different halves any roll difference).
    static bool postureChanged(const ChunkOrientation& from, const ChunkOrientation& to);

    // Recomputes every field over chunk samples [first, last]. The reference orientation is
    // taken from the selection the chunk list holds beforehand; the list is left selecting
    // [first, last].
    void compute(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last);
    double getCompressedChunkTotal(std::int32_t code) const;
    double getUncompressedChunkTotal(std::int32_t code) const;

    std::map<std::int32_t, double> compressedSeconds;
    std::map<std::int32_t, double> uncompressedSeconds;
    double compressedTotalSeconds = 0.0;
    double uncompressedTotalSeconds = 0.0;
    std::map<std::uint32_t, OrientationSegment> orientationSegments;
    double changeRate = 0.0;
    std::uint32_t sampleRate = AccelSectionSettings::kDefaultSampleRate;
};

}  // namespace kiv
