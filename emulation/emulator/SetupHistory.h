#pragma once
// The logger's record of its last six set-ups, sent whole as the 256-byte "H" reply: the
// first 64 bytes are not entries; six 32-byte entries follow.

#include <array>
#include <cstdint>
#include <deque>

#include "emulation/emulator/SetupHistoryEntry.h"

namespace kiv::emulator {

class SetupHistory {
public:
    static constexpr std::size_t Capacity = 6;
    static constexpr std::size_t AreaBytes = 256;
    static constexpr std::size_t FirstEntryOffset = 64;
    static constexpr std::size_t EntryBytes = 32;

    // Appends an entry with the next index; the oldest leaves when all six are in use.
    void add(SetupHistoryEntry entry);
    const std::deque<SetupHistoryEntry>& entries() const { return entries_; }
    std::array<std::uint8_t, AreaBytes> area() const;

private:
    std::deque<SetupHistoryEntry> entries_;
    std::uint8_t nextIndex_ = 1;
};

}  // namespace kiv::emulator
