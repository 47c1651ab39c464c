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
    static constexpr std::size_t kCapacity = 6;
    static constexpr std::size_t kAreaBytes = 256;
    static constexpr std::size_t kFirstEntryOffset = 64;
    static constexpr std::size_t kEntryBytes = 32;

    // Appends an entry with the next index; the oldest leaves when all six are in use.
    void add(SetupHistoryEntry entry);
    const std::deque<SetupHistoryEntry>& entries() const { return entries_; }
    std::array<std::uint8_t, kAreaBytes> area() const;

private:
    std::deque<SetupHistoryEntry> entries_;
    std::uint8_t nextIndex_ = 1;
};

}  // namespace kiv::emulator
