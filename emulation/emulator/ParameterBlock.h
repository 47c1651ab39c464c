#pragma once
// The logger's 32-byte parameter block: written by the host after "KIVTf", read with "g".

#include <array>
#include <cstdint>

#include "emulation/emulator/LoggerIdentity.h"
#include "emulation/emulator/RecordingParameters.h"

namespace kiv::emulator {

class ParameterBlock {
public:
    static constexpr std::size_t kSize = 32;
    using Bytes = std::array<std::uint8_t, kSize>;

    // The block a logger of this identity holds when it records with `params`.
    static Bytes build(const LoggerIdentity& identity, const RecordingParameters& params,
                       std::uint16_t setupNumber);
    // The recording parameters a block asks for.
    static RecordingParameters parameters(const Bytes& block, int deviceCode);
    // Bytes 15-16: 0x00, 0xFF for no setup yet, otherwise the number, high byte first.
    static void setSetupNumber(Bytes& block, std::uint16_t setupNumber);

    static constexpr std::size_t kRateOffset = 8;
    static constexpr std::size_t kCompressionOffset = 9;
    static constexpr std::size_t kRangeOffset = 12;
    static constexpr std::size_t kLayoutOffset = 14;
    static constexpr std::size_t kSetupNumberOffset = 15;
    static constexpr std::uint8_t kTenBitFlag = 0x80;
    static constexpr std::uint8_t kExtendedPayloadLayout = 7;
    static constexpr int kExtendedPayloadDeviceCode = 18;
};

}  // namespace kiv::emulator
