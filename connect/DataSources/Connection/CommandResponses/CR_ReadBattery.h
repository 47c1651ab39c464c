#pragma once
// "r": the battery reading.

#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadBattery : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'r';
    // An unused byte, then the reading.
    static constexpr std::uint32_t kReplyBytes = 2;
    // How long the command frame waits for a reply, attempt by attempt.
    static constexpr int kTimeLimitSeconds = 6;
    static constexpr std::size_t kReadingOffset = 1;
    // Readings from here up are not a battery voltage; the device is asked again.
    static constexpr std::uint8_t kFirstInvalidReading = 210;
    static constexpr float kReadingPerVolt = 46.3f;
    // How far two honest readings of one battery may lie apart: the spread of a battery that
    // counts as connected.
    static constexpr int kToleranceReadings = 5;

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);
};

}  // namespace kiv
