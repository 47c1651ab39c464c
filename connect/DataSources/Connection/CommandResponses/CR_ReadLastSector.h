#pragma once
// "o": the logger's last-sector block: whether its recording offset is erased, the
// programmed start (mode, offset, duration) and whether the recording was downloaded.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;

class CR_ReadLastSector : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'o';
    static constexpr std::uint32_t kReplyBytes = 256;
    // Bytes 0-30 all erased: no recording offset was ever written.
    static constexpr std::size_t kOffsetBytes = 31;
    static constexpr std::uint8_t kErased = 0xFF;
    static constexpr std::size_t kStartMode = 40;
    static constexpr std::size_t kSetupStartOffset = 41;  // LE24
    static constexpr std::size_t kSetupDuration = 44;     // LE24, 64-sample blocks
    static constexpr std::size_t kWordA = 48;             // LE16
    static constexpr std::size_t kWordB = 50;             // LE16
    static constexpr std::size_t kFlag = 52;
    static constexpr std::size_t kDownloaded = 63;        // anything but erased: downloaded
    static constexpr int kHighestStartMode = 2;
    // Firmware whose version modulo 100 is below this leaves byte 52 unset.
    static constexpr int kFlagFirmwareMinor = 52;
    static constexpr int kFirmwareMinorModulus = 100;

    // The device members this reply writes.
    struct DeviceFlags {
        bool recordingOffsetAll255 = false;
        bool alreadyDownloaded = false;
    };

    CR_ReadLastSector(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    // Decodes a complete reply into the recording header and the device flags.
    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, int deviceFirmware, DatxHeader& header,
                       DeviceFlags& flags);
};

}  // namespace kiv
