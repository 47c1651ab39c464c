/*
 * Keeps the most recent set-ups in a queue and lays them out, oldest first, as a fixed-size byte
 * area with multi-byte numbers stored low byte first.
 */
#include "emulation/emulator/SetupHistory.h"

#include "emulation/emulator/LoggerProtocol.h"

namespace kiv::emulator {

void SetupHistory::add(SetupHistoryEntry entry)
{
    // Whatever index the caller set is overwritten; the 8-bit counter wraps from 255 to 0.
    entry.index = nextIndex_++;
    if (entries_.size() == kCapacity)
        entries_.pop_front();
    entries_.push_back(entry);
}

std::array<std::uint8_t, SetupHistory::kAreaBytes> SetupHistory::area() const
{
    // Unused entries stay erased, which is also how an unused entry is recognised.
    std::array<std::uint8_t, kAreaBytes> a;
    a.fill(protocol::kErased);
    // Six entries of 32 bytes from offset 64 end exactly at 256.
    std::size_t at = kFirstEntryOffset;
    for (const SetupHistoryEntry& e : entries_) {
        std::uint8_t* p = &a[at];
        p[0] = e.index;
        for (int b = 0; b < 4; ++b)
            p[1 + b] = std::uint8_t(e.secondsSince2004 >> (8 * b));
        p[5] = std::uint8_t(e.value);
        p[6] = std::uint8_t(e.value >> 8);
        p[7] = e.byte7;
        p[8] = e.byte8;
        p[9] = e.byte9;
        at += kEntryBytes;
    }
    return a;
}

}  // namespace kiv::emulator
