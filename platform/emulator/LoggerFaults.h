#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock/Clock.h"

namespace kiv::emulator {

// Misbehaviour a test can ask of an emulated logger.
struct LoggerFaults {
    bool silent = false;                   // ignores every byte the host sends
    platform::Clock::duration replyDelay{};  // every reply leaves this late
    // Streaming stops for good after this many sectors of a request.
    std::optional<std::uint32_t> stopStreamingAfterSectors;
};

}  // namespace kiv::emulator
