#include "emulation/emulator/ParameterBlock.h"

namespace kiv::emulator {

namespace {

constexpr std::uint8_t DigitBias = 16;
constexpr std::uint8_t TimerHighAt20Hz = 0x9D, TimerHighOther = 0x69;
constexpr std::uint8_t TimerLowAt20Hz = 0xF9, TimerLowOther = 0xFE;
constexpr std::uint8_t FixedByte10 = 0x82;
constexpr std::uint8_t ConfigRate20Hz = 0x40, ConfigRateOther = 0xC0;
constexpr std::uint8_t ConfigEnabled = 0x01;
constexpr std::uint8_t ConfigMultiAxis = 0x38;
constexpr std::uint8_t MultiAxisLayout = 0;

}  // namespace

ParameterBlock::Bytes ParameterBlock::build(const LoggerIdentity& identity,
                                            const RecordingParameters& params,
                                            std::uint16_t setupNumber)
{
    Bytes block;
    block.fill(0xFF);
    const auto digits = identity.serialDigitBytes();
    // The identity in the order the serial reply sends it, with the device type in place of
    // that reply's unused fifth byte.
    block[0] = digits[0];
    block[1] = digits[2];
    block[2] = digits[3];
    block[3] = digits[4];
    block[4] = static_cast<std::uint8_t>(identity.deviceType - DigitBias);
    block[5] = digits[1];
    const bool at20Hz = params.rateHz == 20;
    block[6] = at20Hz ? TimerHighAt20Hz : TimerHighOther;
    block[7] = at20Hz ? TimerLowAt20Hz : TimerLowOther;
    block[RateOffset] = params.rateHz;
    block[CompressionOffset] = params.compression;
    block[10] = FixedByte10;
    const std::uint8_t config = static_cast<std::uint8_t>(
        2 * params.rangeCode + (at20Hz ? ConfigRate20Hz : ConfigRateOther) + ConfigEnabled +
        ConfigMultiAxis);
    block[11] = config & 1;
    block[RangeOffset] =
        static_cast<std::uint8_t>(params.rangeCode + (params.bits == 10 ? TenBitFlag : 0));
    block[13] = config;
    block[LayoutOffset] =
        identity.deviceCode == ExtendedPayloadDeviceCode && params.extendedPayload
            ? ExtendedPayloadLayout
            : MultiAxisLayout;
    setSetupNumber(block, setupNumber);
    return block;
}

RecordingParameters ParameterBlock::parameters(const Bytes& block, int deviceCode)
{
    RecordingParameters p;
    p.rateHz = block[RateOffset];
    p.compression = block[CompressionOffset];
    p.rangeCode = block[RangeOffset] & 0x7F;
    p.bits = (block[RangeOffset] & TenBitFlag) ? 10 : 8;
    p.extendedPayload =
        deviceCode == ExtendedPayloadDeviceCode && block[LayoutOffset] == ExtendedPayloadLayout;
    return p;
}

void ParameterBlock::setSetupNumber(Bytes& block, std::uint16_t setupNumber)
{
    block[SetupNumberOffset] = static_cast<std::uint8_t>(setupNumber >> 8);
    block[SetupNumberOffset + 1] =
        setupNumber == 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(setupNumber & 0xFF);
}

}  // namespace kiv::emulator
