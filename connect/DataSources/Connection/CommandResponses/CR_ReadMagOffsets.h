#pragma once
// "m": the magnetometer offsets of loggers that carry a magnetometer.

#include <cstdint>
#include <span>

#include "connect/DataSources/AccelTriple.h"
#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadMagOffsets : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'm';
    static constexpr std::uint32_t kReplyBytes = 6;  // x, y, z as LE16

    CR_ReadMagOffsets(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);
    static bool pendingMagOffsets(const AttachedDevice& device);

    static AccelTriple decode(std::span<const std::uint8_t, kReplyBytes> reply);
};

}  // namespace kiv
