#pragma once
// What the exports of raw accelerometer samples share: the section they read, and the
// counting of stored triplets, where a triplet (0, 0, n) stands for n repeats of the sample
// before it.

#include <cstdint>

namespace kiv {

class DatxFileParser;
class DatxDataSection_Accelerometer;

// The parser's section, of a recording isThreeAxisAccelerometer took.
const DatxDataSection_Accelerometer& accelerometerSection(const DatxFileParser& parser);

inline bool isRunMarker(std::uint32_t x, std::uint32_t y) { return x == 0 && y == 0; }

// The samples a stored triplet stands for.
inline std::uint32_t uncompressedLength(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return isRunMarker(x, y) ? z : 1;
}

}  // namespace kiv
