/*
 * Checks a header's signature, length and format byte in turn, then decodes the device, rate and
 * range fields; unless the status ends as OK, those fields keep their defaults.
 */
#include "core/parse/CwaFileHeader.h"

#include "core/parse/CwaBlock.h"
#include "core/parse/ByteFields.h"

namespace kiv {

namespace {
constexpr std::uint8_t SIGNATURE_0 = 'M';
constexpr std::uint8_t SIGNATURE_1 = 'D';
constexpr std::uint16_t HEADER_PAYLOAD_LENGTH = 1020;
constexpr std::size_t LENGTH_AT = 2;
constexpr std::size_t FORMAT_AT = 4;
constexpr std::uint8_t FORMAT_PLAIN = 0x00;
constexpr std::uint8_t FORMAT_ALT = 0x17;
constexpr std::uint8_t FORMAT_ERASED = 0xFF;
constexpr std::size_t DEVICE_ID_LOW_AT = 5;
constexpr std::size_t DEVICE_ID_HIGH_AT = 11;
constexpr std::uint16_t NO_DEVICE_ID_HIGH = 0xFFFF;
constexpr std::size_t RATE_CODE_AT = 36;
constexpr std::size_t FIRMWARE_AT = 41;
}  // namespace

int CwaFileHeader::rangeCodeFromG(unsigned g)
{
    switch (g) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 2;
    // A rate code with its top two bits clear means 16 g and lands here, so an OK header can still
    // carry -1.
    default: return -1;
    }
}

CwaFileHeader CwaFileHeader::read(const std::uint8_t* b)
{
    CwaFileHeader h;
    if (b[0] != SIGNATURE_0 || b[1] != SIGNATURE_1 || bytes::u16le(b + LENGTH_AT) != HEADER_PAYLOAD_LENGTH)
        return h;
    const std::uint8_t format = b[FORMAT_AT];
    if (format != FORMAT_PLAIN && format != FORMAT_ALT && format != FORMAT_ERASED) {
        h.status = BAD_FORMAT;
        return h;
    }
    h.status = OK;
    h.deviceId = bytes::u16le(b + DEVICE_ID_LOW_AT);
    const std::uint16_t high = bytes::u16le(b + DEVICE_ID_HIGH_AT);
    // An all-ones high half stands for none: the id is then the low 16 bits alone.
    if (high != NO_DEVICE_ID_HIGH)
        h.deviceId += static_cast<std::uint32_t>(high) << 16;
    // Code 0x4A gives 3200 >> 5 = 100 Hz and 16 >> 1 = 8 g. Low four bits below 4 give rate 0,
    // with the status still OK.
    h.sampleRate = CwaBlock::rateFromCode(b[RATE_CODE_AT]);
    h.rangeG = CwaBlock::rangeFromCode(b[RATE_CODE_AT]);
    h.rangeCode = rangeCodeFromG(h.rangeG);
    h.firmwareVersion = b[FIRMWARE_AT];
    return h;
}

}  // namespace kiv
