#pragma once
// "g": the programmable parameter block: sample rate, compression, range, resolution,
// layout and the setup number. The programming writes the same 32-byte block back.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;

class CR_ReadProgrammableDeviceParameters : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'g';
    static constexpr std::uint32_t kReplyBytes = 32;
    static constexpr std::size_t kSampleRate = 8;     // Hz
    static constexpr std::size_t kCompression = 9;
    static constexpr std::size_t kRangeBits = 12;     // bits 0-6 range code, bit 7 ten-bit samples
    static constexpr std::uint8_t kRangeMask = 0x7F;
    static constexpr std::uint8_t kTenBitFlag = 0x80;
    static constexpr int kHighestRangeCode = 2;
    static constexpr std::size_t kLayout = 14;        // 0: three axes; also the extended payload form
    static constexpr std::size_t kSetupNumberHigh = 15;
    static constexpr std::size_t kSetupNumberLow = 16;
    // A model with the extended payload packs its samples into fewer bytes when the layout
    // byte says so.
    static constexpr std::uint8_t kExtendedPayloadLayout = 7;
    static constexpr int kExtendedPayloadBytes = 240;
    static constexpr int kNormalPayloadBytes = 248;

    CR_ReadProgrammableDeviceParameters(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, int deviceCode, DatxHeader& header);
    // " +/-2G", " +/-4G", and " +/-8G" for every other code.
    static const char* rangeText(int rangeCode);
};

}  // namespace kiv
