// What the emulated logger itself does wrong: its parameter block does not take a write, its
// echo of the start block comes back garbled, it tells a wrong stop sector, its stream stops for
// good. They are there to prove that the host takes a set-up as made only where the logger shows
// it holds it (tools/guards/set-up-check.patch takes that rule out), and a stop sector only where
// the logger's other accounts of its recording bear it out (recording-accounts.patch), memory
// written past it counting only against accounts that already disagree (past-the-stop.patch).

#include <algorithm>

#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/RecordingMemory.h"
#include "tools/RoadTruth.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// How far an honest logger's LED-flash count may run ahead of the last counter of its stream,
// beyond the flashes its last sector's samples may add: the download's own slack, with a margin.
constexpr std::uint32_t kFlashesAheadUnseen = 6;
constexpr std::uint32_t kSamplesPerFlash = 64;

// Whether a stop sector told long at `told` is one the logger's own accounts give away. Past the
// stop the logger streams erased sectors, which say that the stop sector names more than it
// wrote, or an older recording's, whose counters are that recording's: they give the stop away
// only where they go on from the recording's own as its samples would, and then run ahead of its
// LED-flash count. Where they jump or go back, nothing the logger tells sets them apart from a
// stream that slipped the same way twice, and two reads alike are how a recording is known.
bool accountsShowLongStop(const LoggerOutcome& clean, std::uint32_t told)
{
    if (!clean.memory || clean.sectors == 0 || told < clean.sectors)
        return false;
    const std::uint32_t past = told - (clean.sectors - 1);
    for (std::uint32_t n = 0; n < past && n < clean.pastTheStop.size(); ++n)
        if (std::ranges::all_of(clean.pastTheStop[n], [](std::uint8_t b) { return b == emulator::protocol::kErased; }))
            return true;
    // A bad-stopped logger's flash count comes from the sector it names; the interleaved
    // magnetometer's groups are left out of this count.
    const emulator::RecordingMemory& memory = *clean.memory;
    if (clean.badStopped || past > clean.pastTheStop.size() || memory.format().interleavedMagnetometer)
        return false;
    const auto counterOf = [](const emulator::RecordingMemory::Sector& sector) {
        return std::uint32_t{sector[kCounterFirst]} << 16 | std::uint32_t{sector[kCounterFirst + 1]} << 8 |
            sector[kCounterLast];
    };
    std::uint32_t samples = 0;
    for (std::uint32_t n = 0; n < clean.sectors; ++n)
        samples += samplesCountedIn(memory.sector(n), memory.format());
    std::uint32_t counter = memory.sensors(clean.sectors - 1).ledFlashCounter;
    for (std::uint32_t n = 0; n < past; ++n) {
        const emulator::RecordingMemory::Sector& sector = clean.pastTheStop[n];
        const std::uint32_t inSector = samplesCountedIn(sector, memory.format());
        samples += inSector;
        const std::uint32_t next = counterOf(sector);
        if (next < counter || next - counter > inSector / kSamplesPerFlash || next < samples / kSamplesPerFlash)
            return false;
        counter = next;
    }
    return counter > memory.ledFlashCount() + kFlashesAheadUnseen;
}

}  // namespace

// A short stop gives itself away where the logger's flash count then runs ahead of the stream's
// last counter by more than an honest one's may. A bad-stopped logger's flash count comes from
// the sector it names, so nothing it tells gives away a short one; memory written after the stop
// sector says nothing of its own, since an older recording may lie there.
bool accountsShowShortStop(const LoggerOutcome& clean, std::uint32_t told)
{
    if (clean.badStopped || !clean.memory || clean.sectors == 0 || told + 1 >= clean.sectors)
        return false;
    const emulator::RecordingMemory& memory = *clean.memory;
    const std::uint32_t ahead = memory.sensors(clean.sectors - 1).ledFlashCounter - memory.sensors(told).ledFlashCounter;
    const std::uint32_t lastSectorFlashes = (memory.sampleCountOf(told) + kSamplesPerFlash - 1) / kSamplesPerFlash + 1;
    return ahead > 2 * lastSectorFlashes + kFlashesAheadUnseen;
}

bool drawLoggerFault(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    const LoggerOutcome& clean = d.cleanOf(fault.logger);
    switch (d.draws.weighted({25, 25, 30, 20})) {
    case 0:
        if (f.parameterWritesIgnored)
            return false;
        f.parameterWritesIgnored = true;
        fault.text = "its parameter block does not take what is written to it";
        fault.command = static_cast<std::uint8_t>(emulator::protocol::kTag[0]);
        return true;
    case 1:
        if (f.startBlockEchoGarbled)
            return false;
        f.startBlockEchoGarbled = true;
        fault.text = "its echo of the start block comes back garbled";
        fault.command = emulator::protocol::kWriteStartBlock;
        return true;
    case 2: {
        if (f.reportedStopSector || clean.sectors == 0)
            return false;
        const std::uint32_t stop = clean.sectors - 1;
        std::uint32_t told = stop;
        switch (d.draws.weighted({40, 40, 20})) {
        case 0: told = stop + static_cast<std::uint32_t>(d.draws.between(1, 3)); break;
        case 1: told = stop - static_cast<std::uint32_t>(d.draws.between(0, std::min<std::int64_t>(3, stop))); break;
        default: told = static_cast<std::uint32_t>(d.draws.between(0, 2 * std::int64_t{stop} + 8)); break;
        }
        // A stop told short or long that every account bears out is left out (residuals()).
        if (told == stop || (told < stop && !accountsShowShortStop(clean, told)))
            told = stop + 1;
        if (told > stop && !accountsShowLongStop(clean, told))
            return false;
        f.reportedStopSector = told;
        fault.text = "it tells its stop sector as " + std::to_string(told) + " (it is " + std::to_string(stop) + ")";
        fault.command =
            clean.badStopped ? emulator::protocol::kReadStopSectorBadStop : emulator::protocol::kReadStopSector;
        return true;
    }
    default: {
        if (f.stopStreamingAfterSectors || !d.streams(fault.logger))
            return false;
        f.stopStreamingAfterSectors = static_cast<std::uint32_t>(d.draws.below(clean.sectors));
        fault.text = "its stream stops for good after " + std::to_string(*f.stopStreamingAfterSectors) + " sectors";
        fault.command = emulator::protocol::kStreamSectors;
        return true;
    }
    }
}

}  // namespace kiv::tools::sim::faults
