#pragma once
// The bytes that close a data section in a recording file, before the sensor trailer.

#include <cstddef>

namespace kiv {

inline constexpr char SECTION_END_MARKER[] = {'t', 'a', 'i', 'l'};
inline constexpr std::size_t SECTION_END_MARKER_LENGTH = sizeof SECTION_END_MARKER;

}  // namespace kiv
