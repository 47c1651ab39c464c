#pragma once
// Ways an honest logger may behave where its protocol leaves the choice open. The host has to
// take every logger whichever of them it meets; a test or the link simulation picks one per
// logger. The defaults are how the emulated logger behaves unless told otherwise.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/clock/Clock.h"

#include "emulation/emulator/RecordingMemory.h"

namespace kiv::emulator {

struct LoggerVariant {
    // When the logger counts a set-up in the set-up number of its parameter block: when the
    // commit byte ends the set-up, when the block is written, or never (the block then keeps
    // the number the host wrote into it).
    enum class SetUpCount { AtCommit, AtBlockWrite, Never };
    SetUpCount setUpCount = SetUpCount::AtCommit;
    // Whether a set-up adds an entry to the set-up history the logger keeps, and when: as the
    // commit byte ends it, as the parameter block is written, or as the start block is.
    bool setUpAddsHistoryEntry = true;
    enum class HistoryEntryAt { Commit, BlockWrite, StartBlockWrite };
    HistoryEntryAt historyEntryAt = HistoryEntryAt::Commit;
    // Whether the last-sector reply tells a start block as soon as it has been written (and
    // echoed), before any commit; otherwise only once a commit takes it.
    bool startShownOnceWritten = false;
    // Whether the last-sector reply forgets the recording as the set-up is committed. One that
    // does not goes on telling that recording's offsets until the next recording starts.
    bool setUpClearsLastSector = true;
    // Whether a set-up empties the memory. One that does not leaves the sectors it held for the
    // recordings after it to write over: what lies past a shorter recording's stop sector is
    // then an older recording's.
    bool setUpErasesMemory = true;
    // Sectors an older recording left: read wherever the recording held now does not reach.
    std::shared_ptr<const RecordingMemory> olderRecording;
    // How many sectors the memory has. None: every address the protocol can name is a sector.
    std::optional<std::uint32_t> memorySectors;
    // What the logger makes of a sector asked for at or past its memory's end: the one as many
    // before (its address wraps), or nothing at all (a stream ends with the memory's last sector,
    // and a one-sector read goes unanswered).
    enum class PastTheEnd { Wraps, NothingSent };
    PastTheEnd pastTheEnd = PastTheEnd::Wraps;
    // What a logger whose samples come at a rate of their own (an MK4Plus that interleaves its
    // magnetometer: 20 Hz, whatever its rate byte says) counts its LED flashes and its programmed
    // length in, 64 to a flash: periods of its rate byte, or the samples it takes.
    enum class FlashBasis { RateByte, Samples };
    FlashBasis flashBasis = FlashBasis::RateByte;
    // How long it takes to answer a command, by its byte: a logger slower than most, whose
    // replies still come whole. A command not named is answered at once.
    std::map<std::uint8_t, platform::Clock::duration> replyTimes;
};

}  // namespace kiv::emulator
