#pragma once

#include <cstdint>
#include <vector>

#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::emulator {

// ROQ loggers keep several recordings one after the other, each a run of 8-byte records
// (one per 15 seconds, 30 to a sector) ended by eight zero bytes. "x" with a recording's
// first sector reports its clock values, "s" with a sector number sends that sector at the
// command speed, and "k" streams a recording at the download speed once the host has lowered
// DTR and handed the lines to its driver's flow control.
class LoggerEmulator_ROQ : public LoggerEmulator {
public:
    static constexpr std::uint8_t kReadRecordingInfo = 'x';
    static constexpr std::size_t kReadRecordingInfoParamBytes = 2;  // first sector, high byte first
    static constexpr std::size_t kRecordingInfoReplyBytes = 32;
    static constexpr std::uint8_t kReadSector = 's';
    static constexpr std::size_t kReadSectorParamBytes = 2;  // low byte first
    static constexpr std::uint8_t kStreamRecording = 'k';
    static constexpr std::size_t kStreamRecordingParamBytes = 4;  // start, stop; low bytes first
    static constexpr std::size_t kRecordBytes = 8;
    static constexpr std::size_t kRecordsPerSector = 30;
    static constexpr std::uint32_t kSecondsPerRecord = 15;

    struct Recording {
        std::uint32_t startSector;
        std::uint32_t sectorCount;
        std::uint32_t timeBase;     // clock value when it was last set
        std::uint32_t startOffset;  // seconds from then to the first record
        std::uint8_t status;
        std::uint32_t records;
        // The stop sector the logger reports: one past the last sector written.
        std::uint32_t stopSector() const { return startSector + sectorCount; }
    };

    explicit LoggerEmulator_ROQ(std::uint16_t serialLow = 123, std::uint8_t serialHead = 1)
        : LoggerEmulator(LoggerFamily::ROQ, serialLow, serialHead)
    {
    }

    // Appends a recording of `records` records behind the ones held; it ended a minute
    // before now. Every tenth record pair is a run of still periods.
    const Recording& addRecording(std::uint32_t records, std::uint64_t seed = 1);
    const std::vector<Recording>& recordings() const { return recordings_; }
    // The recording's data bytes in sector order, as a download stores them.
    std::vector<std::uint8_t> payload(const Recording& recording) const;

    RecordingMemory::Sector sectorAt(std::uint32_t n) const override;

    static constexpr std::size_t kPayloadBytes = kRecordBytes * kRecordsPerSector;

protected:
    std::vector<CommandRow> familyCommands() const override;
    bool streamHeldBack() const override;

private:
    void onReadRecordingInfo(std::span<const std::uint8_t>);
    void onReadSector(std::span<const std::uint8_t>);
    void onStreamRecording(std::span<const std::uint8_t>);

    std::vector<Recording> recordings_;
    std::vector<RecordingMemory::Sector> sectors_;
};

}  // namespace kiv::emulator
