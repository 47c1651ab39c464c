#include "core/parse/DatxDataSection_Axivity.h"

#include "core/parse/DatxFileStatus.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {

constexpr std::uint8_t kSignature0 = 'M';
constexpr std::uint8_t kSignature1 = 'D';
constexpr std::uint16_t kHeaderPacketLength = 1020;
constexpr std::size_t kPacketLength = 2;   // uint16
constexpr std::size_t kFormat = 4;
constexpr std::size_t kDeviceIdLow = 5;    // uint16
constexpr std::size_t kDeviceIdHigh = 11;  // uint16; 0xFFFF: none
constexpr std::size_t kRateCode = 36;
constexpr std::size_t kFirmware = 41;
constexpr std::uint8_t kAcceptedFormats[] = {0x00, 0x17, 0xFF};
constexpr int kAxivityDevice = 100;
constexpr std::uint16_t kNoHighId = 0xFFFF;
constexpr int kBaseRate = 3200;

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

int rangeCodeForG(int g)
{
    switch (g) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 2;
    default: return -1;
    }
}

}  // namespace

int DatxDataSection_Axivity::decodeHeaderBlock(const std::vector<std::uint8_t>& block, DatxHeader& header)
{
    header.reset();
    header.isAxivityFile = true;
    if (block.size() < kHeaderBlockLength || block[0] != kSignature0 || block[1] != kSignature1 ||
        le16(block, kPacketLength) != kHeaderPacketLength) {
        return DATX_STATUS_HEADER_INVALID;
    }
    bool formatKnown = false;
    for (const std::uint8_t f : kAcceptedFormats) {
        formatKnown = formatKnown || block[kFormat] == f;
    }
    if (!formatKnown) {
        return DATX_STATUS_SECTION_INVALID;
    }
    header.deviceType = kAxivityDevice;
    header.deviceCode = kAxivityDevice;
    const std::uint16_t high = le16(block, kDeviceIdHigh);
    header.axivityDeviceId = le16(block, kDeviceIdLow) | (high != kNoHighId ? std::uint32_t{high} << 16 : 0u);
    const int code = block[kRateCode];
    header.sampleRate = kBaseRate / (1 << (15 - (code & 15)));
    header.rangeCode = rangeCodeForG(16 >> (code >> 6));
    header.firmwareVersion = block[kFirmware];
    return DATX_STATUS_OK;
}

bool DatxDataSection_Axivity::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    return readSectionBytes(in, fileLength, rawData);
}

}  // namespace kiv
