// The sector stream's faults: a stray byte, a byte lost and another gained (a slip) on the first
// read, and the second and third reads of a recording going wrong in ways of their own. They are
// there to prove that the host follows the sector counters through the stream (tools/guards/
// sector-counters.patch takes that rule out), reads a recording again where they do not hold
// together and keeps only what two reads agree on (second-and-third-reads.patch), and does not
// take the sectors of two reads that slipped alike (reads-slipped-alike.patch).

#include <algorithm>
#include <deque>
#include <optional>
#include <sstream>

#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

constexpr std::size_t kSectorBytes = 256;
constexpr int kTries = 20;
// A second read late near the head: over this many sectors at most, where the counters are below
// 256 (as many samples as that many LED flashes).
constexpr std::uint32_t kLateHeadSectors = 8;
constexpr std::uint32_t kCounterLowByteSamples = 256 * 64;

// Whether a slip changes some byte of the logger's stream at places `fromAt` to `toAt` (both
// included) of their sectors.
bool changesAByte(const LoggerFaults::StreamSlip& slip, const emulator::RecordingMemory& memory, std::size_t fromAt,
                  std::size_t toAt)
{
    const std::size_t lost = slip.lostIn * kSectorBytes + slip.lostAt;
    const std::size_t gained = slip.gainedIn * kSectorBytes + slip.gainedAt;
    std::optional<std::uint32_t> cachedSector;
    emulator::RecordingMemory::Sector cached{};
    const auto original = [&](std::size_t p) {
        const auto sector = static_cast<std::uint32_t>(p / kSectorBytes);
        if (cachedSector != sector) {
            cached = memory.sector(sector);
            cachedSector = sector;
        }
        return cached[p % kSectorBytes];
    };
    // Lost first: the bytes after the lost one come a byte early until the gained one.
    // Gained first: from the gained one to the lost one they come a byte late.
    const auto slipped = [&](std::size_t p) -> std::uint8_t {
        if (lost < gained)
            return p + 1 == gained ? slip.value : original(p + 1);
        return p == gained ? slip.value : original(p - 1);
    };
    const std::size_t first = std::min(lost, gained);
    const std::size_t last = lost < gained ? gained - 1 : lost;
    for (std::size_t sector = first / kSectorBytes; sector <= last / kSectorBytes; ++sector) {
        for (std::size_t at = fromAt; at <= toAt; ++at) {
            const std::size_t p = sector * kSectorBytes + at;
            if (p >= first && p <= last && slipped(p) != original(p))
                return true;
        }
    }
    return false;
}

// Whether a slip changes some sector counter of the logger's stream: one back in step before
// the next counter, or whose shifted counter bytes happen to read the same, leaves only sample
// bytes out of place, which nothing but a checksum would see.
bool movesACounter(const LoggerFaults::StreamSlip& slip, const emulator::RecordingMemory& memory)
{
    return changesAByte(slip, memory, kCounterFirst, kCounterLast);
}

// A slip among the samples of one sector, back in step before its counter: it moves samples
// and no counter, and the read holds together.
std::optional<LoggerFaults::StreamSlip> drawSlipAmongSamples(FaultDrawer& d, const LoggerOutcome& clean)
{
    const emulator::SectorFormat& format = clean.memory->format();
    const std::size_t samples = format.groups() * format.bytesPerSample;
    for (int tries = 0; tries < kTries; ++tries) {
        const auto in = static_cast<std::uint32_t>(d.draws.below(clean.sectors));
        const std::size_t lostAt = d.draws.below(samples);
        const std::size_t gainedAt = d.draws.below(samples);
        const auto value = static_cast<std::uint8_t>(d.draws.between(0, 255));
        const LoggerFaults::StreamSlip slip{in, lostAt, in, gainedAt, value};
        if (lostAt != gainedAt && changesAByte(slip, *clean.memory, 0, samples - 1) &&
            !movesACounter(slip, *clean.memory))
            return slip;
    }
    return std::nullopt;
}

std::optional<LoggerFaults::StreamSlip> drawStreamSlip(FaultDrawer& d, std::uint32_t sectors,
                                                       const emulator::RecordingMemory& memory)
{
    const std::uint8_t value = static_cast<std::uint8_t>(d.draws.between(0, 255));
    std::optional<LoggerFaults::StreamSlip> slip;
    switch (d.draws.weighted({30, 10, 60})) {
    case 0: slip = LoggerFaults::StreamSlip{sectors - 1, kSectorBytes - 1, 0, 0, value}; break;  // late throughout
    case 1: slip = LoggerFaults::StreamSlip{0, 0, sectors - 1, kSectorBytes - 1, value}; break;  // early throughout
    default:
        for (int tries = 0; tries < kTries && !slip; ++tries) {
            const auto lostIn = static_cast<std::uint32_t>(d.draws.below(sectors));
            const std::size_t lostAt = d.draws.below(kSectorBytes);
            const auto gainedIn = static_cast<std::uint32_t>(d.draws.below(sectors));
            const std::size_t gainedAt = d.draws.below(kSectorBytes);
            const LoggerFaults::StreamSlip drawn{lostIn, lostAt, gainedIn, gainedAt, value};
            if (movesACounter(drawn, memory))
                slip = drawn;
        }
        break;
    }
    if (slip && !movesACounter(*slip, memory))
        slip.reset();
    return slip;
}

bool sameSlip(const LoggerFaults::StreamSlip& a, const LoggerFaults::StreamSlip& b)
{
    return a.lostIn == b.lostIn && a.lostAt == b.lostAt && a.gainedIn == b.gainedIn && a.gainedAt == b.gainedAt &&
        a.value == b.value;
}

// A slip other than each of `taken`: one read never slips as another did (the same slip on
// two reads is a residual).
std::optional<LoggerFaults::StreamSlip> drawOtherSlip(FaultDrawer& d, std::size_t logger,
                                                      const std::vector<LoggerFaults::StreamSlip>& taken)
{
    const LoggerOutcome& clean = d.cleanOf(logger);
    for (int tries = 0; tries < kTries; ++tries) {
        const std::optional<LoggerFaults::StreamSlip> slip = drawStreamSlip(d, clean.sectors, *clean.memory);
        if (slip && std::none_of(taken.begin(), taken.end(),
                                 [&](const LoggerFaults::StreamSlip& t) { return sameSlip(t, *slip); }))
            return slip;
    }
    return std::nullopt;
}

std::string slipText(const LoggerFaults::StreamSlip& s)
{
    return "byte " + std::to_string(s.lostAt) + " of sector " + std::to_string(s.lostIn) + " lost, " + hex(s.value) +
        " gained before byte " + std::to_string(s.gainedAt) + " of sector " + std::to_string(s.gainedIn);
}

// Two reads that each lose a byte in the last few sectors, one of them the first byte of a
// sector, and gain the same one at the very end, and a whole third: from that sector on both
// reads are the stream a byte early, alike, and two reads that agree on those sectors are no
// proof of them. Drawn where those sectors hold few LED flashes (samples that move, not long
// runs of still ones): the recording's LED-flash count then still follows the last counter
// before them, and only their own counters, out of line, tell the slip.
bool slippedAlikeAtTheEnd(FaultDrawer& d, DrawnFault& fault, const LoggerOutcome& clean)
{
    constexpr std::uint32_t kLastSectors = 3;
    constexpr std::uint32_t kFewFlashes = 3;
    if (clean.sectors < kLastSectors + 2)
        return false;
    const std::uint32_t last = clean.sectors - 1;
    const auto value = static_cast<std::uint8_t>(d.draws.between(0, 255));
    const auto earlierIn = last - static_cast<std::uint32_t>(d.draws.between(1, kLastSectors));
    LoggerFaults::StreamSlip earlier{earlierIn, d.draws.below(kSectorBytes), last, kSectorBytes - 1, value};
    const emulator::RecordingMemory& memory = *clean.memory;
    const std::uint32_t lastCounter = memory.sensors(last).ledFlashCounter;
    std::vector<std::uint32_t> laterFrom;
    for (std::uint32_t in = earlierIn + 1; in <= last; ++in)
        if (lastCounter - memory.sensors(in - 1).ledFlashCounter <= kFewFlashes)
            laterFrom.push_back(in);
    if (laterFrom.empty())
        return false;
    const std::uint32_t laterIn = laterFrom[d.draws.below(laterFrom.size())];
    LoggerFaults::StreamSlip later{laterIn, 0, last, kSectorBytes - 1, value};
    if (!movesACounter(earlier, *clean.memory) || !movesACounter(later, *clean.memory))
        return false;
    LoggerFaults::StreamFaults one, two;
    const bool earlierFirst = d.draws.chance(0.5);
    one.slip = earlierFirst ? earlier : later;
    two.slip = earlierFirst ? later : earlier;
    d.faultsOf(fault.logger).streamFaults = {one, two, LoggerFaults::StreamFaults{}};
    fault.text = "read 1: " + slipText(*one.slip) + "; read 2: " + slipText(*two.slip) + "; read 3: whole";
    return true;
}

// One or two reads that slip, then one with a slip among the samples of one sector: that read
// holds together, and only the reads before it say that it is not the logger's stream.
bool slipAmongSamplesOnALaterRead(FaultDrawer& d, DrawnFault& fault)
{
    // Only where the download's first read is the logger's first stream: the search for the
    // last sector of a bad-stopped logger streams before it, and a first read that holds
    // together is kept.
    if (d.cleanOf(fault.logger).streams != 1)
        return false;
    const std::optional<LoggerFaults::StreamSlip> among = drawSlipAmongSamples(d, d.cleanOf(fault.logger));
    if (!among)
        return false;
    std::vector<LoggerFaults::StreamSlip> taken;
    std::deque<LoggerFaults::StreamFaults> reads;
    std::ostringstream text;
    const std::size_t before = d.draws.chance(0.7) ? 1 : 2;
    for (std::size_t n = 0; n < before; ++n) {
        const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(d, fault.logger, taken);
        if (!slip)
            return false;
        taken.push_back(*slip);
        reads.emplace_back().slip = slip;
        text << "read " << n + 1 << ": " << slipText(*slip) << "; ";
    }
    reads.emplace_back().slip = among;
    text << "read " << before + 1 << ": " << slipText(*among) << " (among its samples)";
    d.faultsOf(fault.logger).streamFaults = std::move(reads);
    fault.text = text.str();
    return true;
}

// A first read that slips further on, and a second a byte late over a few sectors near the
// head of the stream: in a short recording the counters there are below 256 and, read a byte
// late, read as zero, which holds together; only the first read tells that it slipped.
bool lateHead(FaultDrawer& d, DrawnFault& fault, const LoggerOutcome& clean)
{
    // From the head: a counter read as 0 after one that was not would go back.
    const auto sectors = static_cast<std::uint32_t>(d.draws.between(1, kLateHeadSectors));
    LoggerFaults::StreamSlip late;
    late.gainedIn = 0;
    late.gainedAt = d.draws.below(kSectorBytes);
    late.lostIn = sectors;
    late.lostAt = d.draws.below(kSectorBytes);
    late.value = static_cast<std::uint8_t>(d.draws.between(0, 255));
    if (late.lostIn >= clean.sectors)
        return false;
    std::optional<LoggerFaults::StreamSlip> first;
    for (int tries = 0; tries < kTries && !first; ++tries) {
        const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(d, fault.logger, {late});
        if (slip && std::min(slip->lostIn, slip->gainedIn) > late.lostIn)
            first = slip;
    }
    if (!first)
        return false;
    LoggerFaults::StreamFaults firstRead, secondRead;
    firstRead.slip = first;
    secondRead.slip = late;
    d.faultsOf(fault.logger).streamFaults = {firstRead, secondRead};
    fault.text = "read 1: " + slipText(*first) + "; read 2 a byte late from its head to sector " +
        std::to_string(late.lostIn) + ": " + slipText(late);
    return true;
}

}  // namespace

bool drawStray(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    if (f.strayStreamByte || !d.streams(fault.logger))
        return false;
    const auto before = static_cast<std::uint32_t>(d.draws.below(d.cleanOf(fault.logger).sectors));
    const auto value = static_cast<std::uint8_t>(d.draws.between(0, 255));
    f.strayStreamByte = LoggerFaults::StrayStreamByte{before, value};
    fault.text = "a stray byte " + hex(value) + " before sector " + std::to_string(before) + " of the stream";
    return true;
}

bool drawSlip(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    if (!f.streamSlips.empty() || !f.streamFaults.empty() || !d.streams(fault.logger))
        return false;
    const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(d, fault.logger, {});
    if (!slip)
        return false;
    f.streamSlips.push_back(*slip);
    fault.text = "stream slips: " + slipText(*slip);
    return true;
}

// The first read and those after it each go wrong in a way of their own, or one of them
// comes whole: a clean first read whose logger then reads again (its stop sector one short
// of its stream), other slips on two or three reads, a clean read between two that slip, a
// second read with a stray byte or one that stops.
bool drawReads(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    if (!f.streamSlips.empty() || !f.streamFaults.empty() || !d.streams(fault.logger))
        return false;
    const LoggerOutcome& clean = d.cleanOf(fault.logger);
    std::vector<LoggerFaults::StreamSlip> taken;
    const auto nextSlip = [&]() -> std::optional<LoggerFaults::StreamFaults> {
        const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(d, fault.logger, taken);
        if (!slip)
            return std::nullopt;
        taken.push_back(*slip);
        LoggerFaults::StreamFaults faults;
        faults.slip = slip;
        return faults;
    };
    std::deque<LoggerFaults::StreamFaults> reads;
    std::ostringstream text;
    // Where the byte before each counter reads 0 (a 10-bit sector whose spare bytes are 00),
    // a stream a byte late reads every counter below 256 as 0, and such counters hold
    // together: that is the read most worth drawing there.
    const emulator::RecordingMemory& memory = *clean.memory;
    const emulator::SectorFormat& format = memory.format();
    const bool countersReadAsZeroWhenLate = format.bytesPerSample == 4 && format.unwrittenByte == 0 &&
        format.temperature != emulator::SectorFormat::Temperature::Bytes250And251 &&
        !format.magnetometerAndBarometer &&
        memory.firstSampleOf(std::min<std::uint32_t>(kLateHeadSectors + 1, memory.sectorCount())) <
            kCounterLowByteSamples;
    const std::size_t shape =
        d.draws.weighted({22, 17, 13, 13, 10, 10, countersReadAsZeroWhenLate ? 80.0 : 10.0, 12, 15});
    if (shape == 6)
        return lateHead(d, fault, clean);
    if (shape == 7)
        return slippedAlikeAtTheEnd(d, fault, clean);
    if (shape == 8)
        return slipAmongSamplesOnALaterRead(d, fault);
    // A clean first read that is read again: its stop sector told short by more sectors than
    // the flashes its accounts may be out by.
    std::optional<std::uint32_t> shortBy;
    if (shape == 3 && clean.sectors >= 8 && !f.reportedStopSector) {
        const auto by = static_cast<std::uint32_t>(d.draws.between(3, 5));
        if (accountsShowShortStop(clean, clean.sectors - 1 - by))
            shortBy = by;
    }
    const bool shortStop = shortBy.has_value();
    if (shortStop) {
        const std::uint32_t by = *shortBy;
        f.reportedStopSector = clean.sectors - 1 - by;
        reads.emplace_back();
        text << "its stop sector told " << by << " short, a whole first read;";
        fault.from = 1;
    }
    const std::size_t slipping = shape == 1 ? 3 : shape == 2 || shortStop ? 2 : shape == 0 ? 2 : 1;
    for (std::size_t n = 0; n < slipping; ++n) {
        if (shape == 2 && n == 1)
            reads.emplace_back();  // a whole read between two that slip
        const std::optional<LoggerFaults::StreamFaults> next = nextSlip();
        if (!next)
            return false;
        reads.push_back(*next);
    }
    if (shape == 4) {
        LoggerFaults::StreamFaults strayOn;
        strayOn.stray = LoggerFaults::StrayStreamByte{static_cast<std::uint32_t>(d.draws.below(clean.sectors)),
                                                      static_cast<std::uint8_t>(d.draws.between(0, 255))};
        reads.push_back(strayOn);
    } else if (shape == 5) {
        LoggerFaults::StreamFaults stops;
        stops.stopAfterSectors = static_cast<std::uint32_t>(d.draws.below(clean.sectors));
        reads.push_back(stops);
    }
    for (std::size_t n = 0; n < reads.size(); ++n) {
        const LoggerFaults::StreamFaults& r = reads[n];
        text << (n == 0 && !shortStop ? "" : " ") << "read " << n + 1 << ": ";
        if (r.slip)
            text << slipText(*r.slip);
        else if (r.stray)
            text << "a stray byte " << hex(r.stray->value) << " before sector " << r.stray->beforeSector;
        else if (r.stopAfterSectors)
            text << "stops after " << *r.stopAfterSectors << " sectors";
        else
            text << "whole";
        text << ";";
    }
    f.streamFaults = std::move(reads);
    fault.text = text.str();
    fault.text.pop_back();
    return true;
}

}  // namespace kiv::tools::sim::faults
