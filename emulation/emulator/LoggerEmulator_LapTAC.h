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
    static constexpr std::uint8_t ReadLastPage = 'i';
    static constexpr std::size_t LastPageReplyBytes = 3;
    static constexpr std::uint8_t SetClock = 'T';
    static constexpr std::size_t ClockBytes = 7;  // second ... year since 1980, weekday
    static constexpr std::size_t RecordsPerPage = 15;
    static constexpr std::size_t RecordBytes = 16;
    static constexpr std::uint32_t SecondsPerPage = 225;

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
    const std::optional<std::array<std::uint8_t, ClockBytes>>& clockSet() const { return clockSet_; }

    RecordingMemory::Sector sectorAt(std::uint32_t n) const override;

protected:
    std::vector<CommandRow> familyCommands() const override;

private:
    void onReadLastPage(std::span<const std::uint8_t>);
    void onSetClock(std::span<const std::uint8_t>);
    void onClockValue(std::span<const std::uint8_t>);

    std::vector<RecordingMemory::Sector> pages_;
    std::optional<std::array<std::uint8_t, ClockBytes>> clockSet_;
};

}  // namespace kiv::emulator
