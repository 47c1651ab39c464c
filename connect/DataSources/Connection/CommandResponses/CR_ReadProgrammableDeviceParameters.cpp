/*
 * Asks stage-4 loggers for their "g" block and turns it into the sampling fields of the recording
 * header. A complete reply goes through offerReply(), which under this confirmation setting takes
 * it only when two reads in a row agree, and then decode() fills the header. The resolution and
 * range are copied to the device's blockSampling afterwards, so that copy depends on decode()
 * having run first.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadProgrammableDeviceParameters.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading programmable device parameters",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
constexpr std::uint8_t kNoSetupNumber = 0xFF;

// Joins the two bytes high first, so (1, 2) gives 258. The special cases come before the sum: a
// low byte of 255 means no number and gives 0 whatever the high byte holds, and (1, 0) gives 1
// instead of 256.
int setupNumber(std::uint8_t high, std::uint8_t low)
{
    if (low == kNoSetupNumber)
        return 0;
    // The first setup is stored as (1, 0) rather than (0, 1).
    if (low == 0 && high == 1)
        return 1;
    return high * 256 + low;
}
}  // namespace

void CR_ReadProgrammableDeviceParameters::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage4, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadProgrammableDeviceParameters::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReplyWaiting(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        // Without a recording header there is nowhere to put the values; the reply still counts as
        // taken, so the logger is not asked again for it.
        if (DatxHeader* header = recordingHeader(d)) {
            decode(taken.first<kReplyBytes>(), d.getDeviceCode(), *header);
            d.blockSampling = AttachedDevice::Sampling{header->bitResolution, header->rangeCode};
        }
        return true;
    });
}

void CR_ReadProgrammableDeviceParameters::decode(std::span<const std::uint8_t, kReplyBytes> reply, int deviceCode,
                                                 DatxHeader& header)
{
    header.sampleRate = reply[kSampleRate];
    header.compression = reply[kCompression];
    // One byte carries two fields: 0x81 is range code 1 with ten-bit samples. Codes above 2 become
    // -1, which rangeText() prints as +/-8G just like code 2, so the log line does not tell them
    // apart.
    const int range = reply[kRangeBits] & kRangeMask;
    header.rangeCode = range <= kHighestRangeCode ? range : -1;
    const LoggerModel* model = LoggerModels::find(deviceCode);
    // The model can force ten bits even when the flag is clear. A device code that find() does not
    // know gives a null model, and then the flag alone decides.
    header.bitResolution = ((reply[kRangeBits] & kTenBitFlag) != 0 || (model && model->alwaysTenBit)) ? 10 : 8;
    header.dataLayout = reply[kLayout] == 0 ? 3 : 1;
    // Layout byte 7 yields a dataLayout of 1 above and, on these models, the 240-byte payload too.
    // For other models both payload fields keep the values they had.
    if (model && model->extendedPayloadPossible) {
        header.extendedPayload = reply[kLayout] == kExtendedPayloadLayout;
        header.payloadBytesPerSector = header.extendedPayload ? kExtendedPayloadBytes : kNormalPayloadBytes;
    }
    header.setupNumber = setupNumber(reply[kSetupNumberHigh], reply[kSetupNumberLow]);

    KIVLOG(INFO) << "Recording setup number: " << header.setupNumber;
    KIVLOG(INFO) << header.getSerialNumberString() << ": (freq: " << header.sampleRate
                 << ") (range: " << rangeText(header.rangeCode) << ") (bits: " << header.bitResolution
                 << ") (comp: " << header.compression << ")";
}

const char* CR_ReadProgrammableDeviceParameters::rangeText(int rangeCode)
{
    switch (rangeCode) {
    case 0: return " +/-2G";
    case 1: return " +/-4G";
    default: return " +/-8G";
    }
}

}  // namespace kiv
