/*
 * Converts between recording parameters and the 32 bytes that carry them. Building starts from a
 * block of 0xFF and overwrites bytes 0 to 16, so the rest stay 0xFF. Reading back looks at the
 * rate, compression, range and layout bytes only; the timer and config bytes derived from the same
 * parameters are not consulted.
 */
#include "emulation/emulator/ParameterBlock.h"

namespace kiv::emulator {

namespace {

constexpr std::uint8_t kDigitBias = 16;
constexpr std::uint8_t kTimerHighAt20Hz = 0x9D, TimerHighOther = 0x69;
constexpr std::uint8_t kTimerLowAt20Hz = 0xF9, TimerLowOther = 0xFE;
constexpr std::uint8_t kFixedByte10 = 0x82;
constexpr std::uint8_t kConfigRate20Hz = 0x40, ConfigRateOther = 0xC0;
constexpr std::uint8_t kConfigEnabled = 0x01;
constexpr std::uint8_t kConfigMultiAxis = 0x38;
constexpr std::uint8_t kMultiAxisLayout = 0;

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
    // The top group of the number goes last, in byte 5. Head 1, number 123 and type 7 give F1 F0
    // F7 FB F7 F0.
    block[1] = digits[2];
    block[2] = digits[3];
    block[3] = digits[4];
    block[4] = static_cast<std::uint8_t>(identity.deviceType - kDigitBias);
    block[5] = digits[1];
    const bool at20Hz = params.rateHz == 20;
    block[6] = at20Hz ? kTimerHighAt20Hz : TimerHighOther;
    block[7] = at20Hz ? kTimerLowAt20Hz : TimerLowOther;
    block[kRateOffset] = params.rateHz;
    block[kCompressionOffset] = params.compression;
    block[10] = kFixedByte10;
    // Twice the range code fills bits 1 and 2, below the multi-axis bits, so it must stay under 4.
    // At 20 Hz with range code 2 the sum is 4 + 0x40 + 0x01 + 0x38 = 0x7D.
    const std::uint8_t config = static_cast<std::uint8_t>(
        2 * params.rangeCode + (at20Hz ? kConfigRate20Hz : ConfigRateOther) + kConfigEnabled +
        kConfigMultiAxis);
    block[11] = config & 1;
    // Range code 1 at 10 bits is stored as 0x81; parameters() masks the flag off again.
    block[kRangeOffset] =
        static_cast<std::uint8_t>(params.rangeCode + (params.bits == 10 ? kTenBitFlag : 0));
    block[13] = config;
    block[kLayoutOffset] =
        identity.deviceCode == kExtendedPayloadDeviceCode && params.extendedPayload
            ? kExtendedPayloadLayout
            : kMultiAxisLayout;
    setSetupNumber(block, setupNumber);
    return block;
}

RecordingParameters ParameterBlock::parameters(const Bytes& block, int deviceCode)
{
    RecordingParameters p;
    p.rateHz = block[kRateOffset];
    p.compression = block[kCompressionOffset];
    p.rangeCode = block[kRangeOffset] & 0x7F;
    p.bits = (block[kRangeOffset] & kTenBitFlag) ? 10 : 8;
    // A layout byte of 7 counts only for the one device code that has this layout, matching the
    // condition in build().
    p.extendedPayload =
        deviceCode == kExtendedPayloadDeviceCode && block[kLayoutOffset] == kExtendedPayloadLayout;
    return p;
}

void ParameterBlock::setSetupNumber(Bytes& block, std::uint16_t setupNumber)
{
    // 300 is stored as 0x01, 0x2C.
    block[kSetupNumberOffset] = static_cast<std::uint8_t>(setupNumber >> 8);
    block[kSetupNumberOffset + 1] =
        setupNumber == 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(setupNumber & 0xFF);
}

}  // namespace kiv::emulator
