#pragma once
// A change of posture class found inside an uncompressed chunk, keyed by its sample number in
// the chunk's map. Written by the posture classification and read by the rise and sit checks.

#include <cstdint>

namespace kiv {

struct PostureTransition {
    std::int32_t changed = 0;
    std::int32_t fromClass = 0;
    std::int32_t toClass = 0;
};

}  // namespace kiv
