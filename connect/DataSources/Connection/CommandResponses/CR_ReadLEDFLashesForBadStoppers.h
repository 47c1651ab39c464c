#pragma once
// Reads the last written sector of a bad-stopped recording: its LED-flash counter gives the
// stop time and its last byte the status. Newer loggers send one sector on "O" at the
// command speed; the others only stream sectors on "s" at the download speed, after which
// the port is put back.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

class DatxHeader;

class CR_ReadLEDFLashesForBadStoppers : public CommandResponse {
public:
    static constexpr std::uint8_t kDirectCommand = 'O';  // + sector, most significant byte first
    static constexpr std::uint8_t kStreamCommand = 's';  // + start and stop sector, least significant first
    static constexpr std::uint32_t kReplyBytes = 256;
    static constexpr std::size_t kCounter = 252;  // BE24 LED-flash counter
    static constexpr std::size_t kStatus = 255;
    static constexpr int kSectorNumberBytes = 3;
    static constexpr int kPauseBeforeMs = 100;
    static constexpr int kBytePauseMs = 5;
    static constexpr int kDirectExtraPauseMs = 2;

    CR_ReadLEDFLashesForBadStoppers(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    // Whether a logger of this list and firmware is asked with "O" rather than "s".
    static bool usesDirectForm(int listType, int firmwareVersion);
    // Asks the logger for one sector in the form its list and firmware take; false when a
    // request byte did not go out.
    static bool requestSector(int listType, AttachedDevice& device, std::uint32_t sector);
    // Once the sector has come: a logger asked on "s" is given its rest and its port put back.
    static void afterSector(int listType, AttachedDevice& device);
    // Decodes a complete sector into the recording header.
    static void decode(std::span<const std::uint8_t, kReplyBytes> sector, DatxHeader& header);

private:
    static bool requestDirect(FT_HANDLE handle, std::uint32_t sector);
    static bool requestStream(FT_HANDLE handle, std::uint32_t sector);
};

}  // namespace kiv
