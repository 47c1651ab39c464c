#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::emulator {

// LapTAC loggers store a summary record per 15 seconds, 15 to a page, each page stamped
// with the logger's clock in binary-coded decimal. "i" reports the last page written, "T"
// takes the clock as seven bytes, and "s" streams the pages.
class LoggerEmulator_LapTAC : public LoggerEmulator {
public:
    static constexpr std::uint8_t kReadLastPage = 'i';
    static constexpr std::size_t kLastPageReplyBytes = 3;
    static constexpr std::uint8_t kSetClock = 'T';
    static constexpr std::size_t kClockBytes = 7;  // second ... year since 1980, weekday
    static constexpr std::size_t kRecordsPerPage = 15;
    static constexpr std::size_t kRecordBytes = 16;
    static constexpr std::uint32_t kSecondsPerPage = 225;

    explicit LoggerEmulator_LapTAC(std::uint16_t serialLow = 123, std::uint8_t serialHead = 1)
        : LoggerEmulator(LoggerFamily::LapTAC, serialLow, serialHead)
    {
    }

    // Fills the memory with `pages` full pages whose last stamp lies a minute before now
    // (the logger's local clock).
    void loadSummaryPages(std::uint32_t pages, std::uint64_t seed = 1);
    std::uint32_t pageCount() const { return std::uint32_t(pages_.size()); }
    const RecordingMemory::Sector& page(std::uint32_t n) const { return pages_.at(n); }
    // The clock bytes the host last sent with "T".
    const std::optional<std::array<std::uint8_t, kClockBytes>>& clockSet() const { return clockSet_; }

    RecordingMemory::Sector sectorAt(std::uint32_t n) const override;

protected:
    std::vector<CommandRow> familyCommands() const override;

private:
    void onReadLastPage(std::span<const std::uint8_t>);
    void onSetClock(std::span<const std::uint8_t>);
    void onClockValue(std::span<const std::uint8_t>);

    std::vector<RecordingMemory::Sector> pages_;
    std::optional<std::array<std::uint8_t, kClockBytes>> clockSet_;
};

}  // namespace kiv::emulator
