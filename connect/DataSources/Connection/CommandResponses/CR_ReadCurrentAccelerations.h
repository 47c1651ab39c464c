#pragma once
// "l": one reading of the accelerometer as it lies now, appended to the device's readings.

#include <cstddef>
#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadCurrentAccelerations : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'l';
    // x, y and z follow the first marker byte, which stands somewhere in bytes 0 to 6.
    static constexpr std::uint32_t kReplyBytes = 10;
    static constexpr std::uint8_t kMarker = 0xFF;
    static constexpr std::size_t kLastMarkerOffset = 6;
    // Recordings of this resolution scale the 8-bit reading up to their own codes.
    static constexpr int kTenBitResolution = 10;
    static constexpr int kTenBitScale = 4;

    CR_ReadCurrentAccelerations(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);
};

}  // namespace kiv
