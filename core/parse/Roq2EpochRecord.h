#pragma once

#include <cstdint>

namespace kiv {

// One epoch of a ROQ2 recording.
struct Roq2EpochRecord {
    std::uint8_t upright = 0;
    std::int32_t codeValue = 0;
};

}  // namespace kiv
