#pragma once
// The bytes that close a data section in a recording file, before the sensor trailer.

#include <cstddef>

namespace kiv {

inline constexpr char kSectionEndMarker[] = {'t', 'a', 'i', 'l'};
inline constexpr std::size_t kSectionEndMarkerLength = sizeof kSectionEndMarker;

}  // namespace kiv
