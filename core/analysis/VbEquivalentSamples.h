#pragma once
// The classification works on a legacy 8-bit scale: the x axis as codes of 64 counts per g
// centred on 128, turned into a posture value 0 to 253 and brought to ten samples a second.

#include <cstdint>
#include <vector>

namespace kiv {

class DatxDataSection_Accelerometer;

// Lowest sample rate the ten-per-second series can be made from.
constexpr std::uint32_t kVbEquivalentFrequency = 10;

// A raw sample as a code of 64 counts per g centred on 128, limited to 1 .. 253. Samples of an
// 8-bit 2 g recording already are such codes.
std::uint16_t convertToVbCode(std::uint16_t raw, std::uint32_t fullScale, std::uint32_t rangeG);

// From the x column of a three-axis recording. `out` is emptied for an empty column or a rate
// under ten samples a second, which has no ten-per-second series.
void makeVbEquivalentSamples(const std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& out,
                             std::uint32_t fullScale, std::uint32_t rangeG, std::uint32_t rate, bool invert);

// The same from the x channel of the section's chunk list, runs expanded, never inverted.
void makeVbEquivalentSamplesFromChunks(const DatxDataSection_Accelerometer& section, std::vector<std::uint16_t>& out);

}  // namespace kiv
