#pragma once
// "x": the recording's timing and how it ended: start and stop offsets on the logger's
// clock, the LED-flash count, the stop reason and the status bytes.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DateTime;
class DatxHeader;

class CR_ReadRecordingInformation : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'x';
    static constexpr std::uint32_t kReplyBytes = 32;
    static constexpr std::size_t kInfoFlagOldFirmware = 1;  // bit 0, older firmware
    static constexpr std::size_t kInfoFlag = 2;             // bit 0 (LoggerFeature::InfoFlagByte)
    static constexpr std::size_t kStatusA = 9;
    static constexpr std::size_t kStartOffset = 10;  // LE32 seconds
    static constexpr std::size_t kTimeBase = 14;     // LE32 seconds since 2004-01-01
    static constexpr std::size_t kStopOffset = 18;   // LE32 seconds; 0: take the LED flashes
    static constexpr std::size_t kLedFlashes = 22;   // BE24
    static constexpr std::size_t kStatusByte = 25;
    static constexpr std::size_t kStopByte = 26;
    static constexpr std::size_t kStatusB = 27;      // LoggerFeature::SecondStatusByte only
    static constexpr std::size_t kWatchdog = 28;
    static constexpr std::uint8_t kNoStopByte = 0xFF;
    // Set in the stop byte when the logger found its accelerometer stuck.
    static constexpr std::uint8_t kAccelStuckBit = 0x10;
    // A start dated more than this many years back lies a clock period too early.
    static constexpr int kWrapYears = 6;

    CR_ReadRecordingInformation(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    // `now` is the PC's local time, against which a wrapped clock is moved forward.
    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, const DateTime& now, DatxHeader& header);
    static void logRecordingInfo(const DatxHeader& header);
};

}  // namespace kiv
