#pragma once
// Where the thigh's pitch class changes inside each sample-by-sample chunk: the entries the rise
// and sit checks read. Classes 0 to 5 run from pointing down past 60 degrees to up past 60.
#include <cstdint>
#include <vector>

namespace kiv {

class AccelChunk_Uncompressed;
class AccelDataChunkList;
class ExtremumTree;

std::int32_t pitchClass(double pitchRadians);

void markOrientationChanges(AccelDataChunkList& chunkList, double rangeG, std::uint32_t fullScale);
void markChunkOrientationChanges(double rangeG, std::uint32_t fullScale, AccelChunk_Uncompressed& chunk);
// The entries of a chunk from the pitch at the turning points of its smoothed x column.
void classifyPitchAtBoundaries(AccelChunk_Uncompressed& chunk, const ExtremumTree& tree,
                               const std::vector<std::uint16_t>& x, const std::vector<std::uint16_t>& y,
                               const std::vector<std::uint16_t>& z, double rangeG, std::uint32_t fullScale);

}  // namespace kiv
