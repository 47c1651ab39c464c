// A note the program cannot store: the device-log folder's file of the recordings it knows, which
// says how each recording was made before its logger is set up, cannot be written (a folder stands
// where its new copy goes). Now and then beside it, the set-up of a logger with a recording fails
// once its block is written. They are there to prove that no set-up begins until its note is stored
// (tools/guards/note-stored.patch takes that rule out): a set-up that failed after its block write
// leaves a recording that the block it holds then describes as it was not made, and the next road
// reads it so unless the note says otherwise.
//
// The notes are kept per computer, in its device-log folder. Now and then a later road runs on
// another computer, which has noted nothing, most often after a road whose set-up failed once its
// block was written. It proves that a program that holds no note of a recording that carries the
// downloaded mark files it under no description, since nothing it holds tells how it was made, and
// leaves it on the logger, saying why (tools/guards/unvouched.patch takes that rule out: the
// recording is then filed as the block written elsewhere describes it, and the logger set up). A
// logger whose firmware keeps no downloaded mark cannot show that: its recording is filed as the
// block it holds describes it, a residual the judge counts apart. Two shapes of it are drawn each
// from a stream of its own, since the roads above meet them too seldom. On the first road, where a
// logger's programmed length counts the periods of a rate byte slower than the rate it takes its
// samples at, and its firmware keeps the mark, its set-up fails once its block is written: the
// block that asks for another rate then tells of fewer sectors than its recording fills, which
// proves that a recording nothing here remembers is not held to the blocks a set-up elsewhere left
// (tools/guards/unvouched-stop-sector.patch takes that rule out: the logger is then refused as not
// connected). And where a logger's firmware keeps no mark, the range byte of its set-up's block
// comes garbled so that the block names no range, and the set-up fails once it is written: it
// proves that such a block vouches for no recording (tools/guards/range-named.patch takes that rule
// out: the recording is filed under a range it was not made with). Where a logger keeps the mark,
// the mark sent after its download is lost on the line, and lost again when sent once more, and
// its set-up fails once its block is written: it proves that no set-up begins until the logger
// shows its mark (tools/guards/mark-shown.patch takes that rule out: the next road, on another
// computer, finds a recording with no mark under a block that describes another, and files it so).
// And now and then another program
// shares the road's device-log folder and stores notes of its own loggers between this program's
// reads and writes of the file, most often beside a set-up that fails once its block is written,
// on a logger that keeps no downloaded mark where there is one: it proves that each program writes
// its note beside what the file holds then, so that neither loses the other's (a note lost would
// show as the next road filing that recording under the block it holds, or as the other program's
// notes gone).

#include <algorithm>

#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/ParameterBlock.h"
#include "emulation/ftdi/DriverCall.h"
#include "tools/RoadTruth.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// How often a road's note cannot be stored, and how often beside it a set-up fails after its block
// write. Drawn from a stream of its own.
constexpr std::uint64_t kNoteStream = 0x4E6F74654E6F7465ull;
constexpr double kNoteUnwritable = 0.04;
constexpr double kSetUpFailsBeside = 0.5;
// How often a road with one after it has a set-up fail once its block is written, the next road
// running on another computer; and how often a later road runs on another computer without it.
constexpr std::uint64_t kElsewhereStream = 0x456C736577686572ull;
constexpr double kFailsBeforeElsewhere = 0.03;
constexpr double kElsewhereAlone = 0.01;
// How often the first road, where a logger counts its programmed length in periods of a rate byte
// slower than its samples and keeps the mark, has that logger's set-up fail once its block is
// written, the next road running on another computer.
constexpr std::uint64_t kLengthOutrunStream = 0x4C656E6774684F75ull;
constexpr double kLengthOutrunBeforeElsewhere = 0.4;
// How often a road with one after it, where a logger keeps no mark, has the range byte of that
// logger's set-up block garbled, the next road running on another computer: more often on the
// first road where such a logger's recording was made at the rate and bits that the program's
// block asks for (on a later road, a logger set up before holds the very block it is sent, which
// is then not written).
constexpr std::uint64_t kRangeStream = 0x52616E67654E616Dull;
constexpr double kRangeGarbledBeforeElsewhere = 0.015;
constexpr double kRangeGarbledWhereOnlyTheRangeTells = 0.3;
// How often a road with one after it, where a logger keeps the mark, has that mark lost on its
// every send to one such logger and its set-up fail once its block is written, the next road
// running on another computer.
constexpr std::uint64_t kMarkLostStream = 0x4D61726B4C6F7374ull;
constexpr double kMarkLostBeforeElsewhere = 0.03;
// How often another program shares the road's device-log folder, how many notes it stores on the
// road (and one more as it ends), and how often beside it a set-up fails once its block is written.
constexpr std::uint64_t kSharedStream = 0x5368617265644E6Full;
constexpr double kAnotherProgram = 0.03;
constexpr int kMostOtherNotes = 3;
constexpr double kSetUpFailsBesideTheOther = 0.7;

// Whether the logger's set-up on the clean road needed a note: it held a recording and was set up.
bool setUpNeededANote(const LoggerOutcome& clean)
{
    return clean.before.holdsRecording && !clean.draw.recording && clean.host &&
        clean.host->programmingState == PROG_STATE_SUCCESS && !clean.commits.empty();
}

// Whether road `roadIndex` of the seed has a set-up fail once its block is written, and the road
// after it run on another computer.
bool failsBeforeAnotherComputer(std::uint64_t seed, std::size_t roadIndex, std::size_t roads)
{
    return roadIndex + 1 < roads && SeededDraws(seed, kElsewhereStream + kLaterRoadStreams * roadIndex).chance(kFailsBeforeElsewhere);
}

// Whether the logger counts its programmed length in periods of its rate byte where that is slower
// than the rate it takes its samples at: a block that asks for another rate tells of fewer samples
// than the recording holds. Only a logger that keeps the mark shows it for what it is.
bool lengthOutrunsAnotherRate(const LoggerDraw& logger)
{
    const std::optional<std::uint8_t> own = rateOfItsOwn(logger);
    return own && logger.parameters.rateHz < *own &&
        logger.variant.flashBasis == emulator::LoggerVariant::FlashBasis::RateByte && firmwareKnowsTheMark(logger);
}

// Whether the first road of the seed has such a logger's set-up fail once its block is written,
// and the road after it run on another computer. What the loggers hold on a later road depends on
// the roads before, which the draw does not see.
bool lengthOutrunBeforeAnotherComputer(std::uint64_t seed, std::size_t roadIndex, const RoadDraw& road)
{
    const bool drawn = SeededDraws(seed, kLengthOutrunStream).chance(kLengthOutrunBeforeElsewhere);
    return roadIndex == 0 && road.roads() > 1 && drawn &&
        std::any_of(road.loggers.begin(), road.loggers.end(), lengthOutrunsAnotherRate);
}

// Whether the logger keeps no mark, and its first recording was made at the rate and bits that the
// program's block asks of its family: read as that block describes it, its samples and LED flashes
// agree, and nothing but the block's range tells the two apart.
bool onlyTheRangeTells(const LoggerDraw& logger)
{
    static const ProgrammingManager program;
    const SamplingBlock& asked = logger.family == emulator::LoggerFamily::MK4 ? program.mk4Parameters
        : logger.family == emulator::LoggerFamily::MK4Plus                    ? program.mk4PlusParameters
                                                                               : program.defaultParameters;
    return !firmwareKnowsTheMark(logger) && !rateOfItsOwn(logger) && logger.parameters.rateHz == asked.frequencyHz &&
        logger.parameters.bits == asked.bits;
}

// Whether road `roadIndex` of the seed has the range byte of a set-up's block garbled on a logger
// that keeps no mark, and the road after it run on another computer.
bool rangeGarbledBeforeAnotherComputer(std::uint64_t seed, std::size_t roadIndex, const RoadDraw& road)
{
    const bool onlyTheRange =
        roadIndex == 0 && std::any_of(road.loggers.begin(), road.loggers.end(), onlyTheRangeTells);
    const bool drawn = SeededDraws(seed, kRangeStream + kLaterRoadStreams * roadIndex)
                           .chance(onlyTheRange ? kRangeGarbledWhereOnlyTheRangeTells : kRangeGarbledBeforeElsewhere);
    return roadIndex + 1 < road.roads() && drawn &&
        std::any_of(road.loggers.begin(), road.loggers.end(),
                    [](const LoggerDraw& logger) { return !firmwareKnowsTheMark(logger); });
}

// Whether road `roadIndex` of the seed has the downloaded mark lost on its every send to a logger
// that keeps it, and the road after it run on another computer.
bool markLostBeforeAnotherComputer(std::uint64_t seed, std::size_t roadIndex, const RoadDraw& road)
{
    const bool drawn =
        SeededDraws(seed, kMarkLostStream + kLaterRoadStreams * roadIndex).chance(kMarkLostBeforeElsewhere);
    return roadIndex + 1 < road.roads() && drawn &&
        std::any_of(road.loggers.begin(), road.loggers.end(), firmwareKnowsTheMark);
}

// A set-up that fails once its block is written, on one of the loggers whose set-up needs a note
// (`pick` chooses among them), unless it fails so already; what it says.
void failASetUp(FaultDrawer& d, const std::vector<std::size_t>& candidates, std::size_t pick, const std::string& why)
{
    if (candidates.empty())
        return;
    const std::size_t logger = candidates[pick % candidates.size()];
    LoggerFaults& f = d.faultsOf(logger);
    if (f.startBlockEchoGarbled)
        return;
    f.startBlockEchoGarbled = true;
    DrawnFault echo;
    echo.kind = FaultKind::Logger;
    echo.logger = logger;
    echo.text = "its echo of the start block comes back garbled (its set-up fails once its block is written; " + why + ")";
    echo.command = emulator::protocol::kWriteStartBlock;
    d.result.drawn.push_back(std::move(echo));
}

// The loggers whose set-up on the clean road needed a note, and that hold what their twins hold.
std::vector<std::size_t> needingANote(const FaultDrawer& d)
{
    std::vector<std::size_t> loggers;
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger)
        if (!d.holdsAnotherRecording(logger) && setUpNeededANote(d.cleanOf(logger)))
            loggers.push_back(logger);
    return loggers;
}

// The range byte of the block a set-up writes, on one of the loggers whose set-up needs a note and
// whose firmware keeps no mark (`pick` chooses among them), garbled by `flip` so that it names no
// range: the logger holds the block as it came, and the set-up, reading it back, fails.
void garbleTheRangeWritten(FaultDrawer& d, std::size_t pick, std::uint8_t flip)
{
    std::vector<std::size_t> candidates, likeItsRecording;
    for (const std::size_t logger : needingANote(d)) {
        const LoggerOutcome& clean = d.cleanOf(logger);
        if (firmwareKnowsTheMark(d.road.loggers[logger]) || clean.blockWrites.empty())
            continue;
        candidates.push_back(logger);
        // Where the new block asks for the rate and bits the recording was made at, nothing but
        // its range tells the two apart: its samples and LED flashes agree with either.
        constexpr std::size_t rate = emulator::ParameterBlock::kRateOffset, range = emulator::ParameterBlock::kRangeOffset;
        if (clean.host->parameters[rate] == clean.recordedBlock[rate] &&
            (clean.host->parameters[range] & emulator::ParameterBlock::kTenBitFlag) ==
                (clean.recordedBlock[range] & emulator::ParameterBlock::kTenBitFlag))
            likeItsRecording.push_back(logger);
    }
    const std::vector<std::size_t>& from = likeItsRecording.empty() ? candidates : likeItsRecording;
    if (from.empty())
        return;
    const std::size_t logger = from[pick % from.size()];
    LoggerFaults& f = d.faultsOf(logger);
    if (f.blockByte)
        return;
    // Counted within the block as the logger hears it: other faults of the road may have the
    // program write more or fewer bytes before it than on the clean road.
    f.blockByte = LoggerFaults::BlockByte{emulator::ParameterBlock::kRangeOffset, flip};
    DrawnFault fault;
    fault.kind = FaultKind::Host;
    fault.logger = logger;
    fault.inTheBlock = true;
    fault.text = "the range byte of its set-up's block garbled on its way (^" + hex(flip) +
        "), so that the block names no range (its set-up fails once its block is written; the next road runs on "
        "another computer)";
    d.result.drawn.push_back(std::move(fault));
}

// The downloaded mark lost on its every send (the one after the download, and the one sent again
// when the logger does not show it) to one of the loggers whose set-up needs a note and whose
// firmware keeps the mark (`pick` chooses among them, those whose new block describes another
// recording first), and that logger's set-up failing once its block is written.
void loseTheMark(FaultDrawer& d, std::size_t pick)
{
    std::vector<std::size_t> candidates, describeAnother;
    for (const std::size_t logger : needingANote(d)) {
        const LoggerOutcome& clean = d.cleanOf(logger);
        if (!firmwareKnowsTheMark(d.road.loggers[logger]) || d.faultsOf(logger).startBlockEchoGarbled)
            continue;
        candidates.push_back(logger);
        const auto differs = [&clean](std::size_t at) { return clean.host->parameters[at] != clean.recordedBlock[at]; };
        if (differs(emulator::ParameterBlock::kRateOffset) || differs(emulator::ParameterBlock::kRangeOffset))
            describeAnother.push_back(logger);
    }
    const std::vector<std::size_t>& from = describeAnother.empty() ? candidates : describeAnother;
    if (from.empty())
        return;
    const std::size_t logger = from[pick % from.size()];
    d.faultsOf(logger).downloadedMarksLost = 2;
    DrawnFault mark;
    mark.kind = FaultKind::Logger;
    mark.logger = logger;
    mark.text = "the downloaded mark sent to it is lost on the line, and lost again when sent once more";
    d.result.drawn.push_back(std::move(mark));
    failASetUp(d, {logger}, 0, "its mark was lost; the next road runs on another computer");
}

}  // namespace

void drawAnotherComputer(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kElsewhereStream + 1 + kLaterRoadStreams * d.roadIndex);
    const bool alone = draws.chance(kElsewhereAlone);
    const std::size_t pick = draws.below(d.road.loggers.size());
    const std::size_t outrunPick = draws.below(d.road.loggers.size());
    const std::size_t rangePick = draws.below(d.road.loggers.size());
    const std::uint8_t rangeFlip = static_cast<std::uint8_t>(1u << draws.between(2, 6));
    const std::size_t markPick = SeededDraws(d.seed, kMarkLostStream + 1 + kLaterRoadStreams * d.roadIndex).below(d.road.loggers.size());
    const std::size_t before = d.roadIndex - 1;
    if (d.roadIndex > 0 &&
        (alone || failsBeforeAnotherComputer(d.seed, before, d.road.roads()) ||
         lengthOutrunBeforeAnotherComputer(d.seed, before, d.road) ||
         rangeGarbledBeforeAnotherComputer(d.seed, before, d.road) ||
         markLostBeforeAnotherComputer(d.seed, before, d.road))) {
        // Each road elsewhere runs on a computer of its own; the roads after it are back on the first.
        d.result.faults.computer = static_cast<unsigned>(d.roadIndex);
        DrawnFault elsewhere;
        elsewhere.kind = FaultKind::Elsewhere;
        elsewhere.text = "the road runs on another computer, whose program has noted nothing (a device-log folder "
                         "and a download folder of its own)";
        d.result.drawn.push_back(std::move(elsewhere));
    }
    if (failsBeforeAnotherComputer(d.seed, d.roadIndex, d.road.roads()))
        failASetUp(d, needingANote(d), pick, "the next road runs on another computer");
    if (lengthOutrunBeforeAnotherComputer(d.seed, d.roadIndex, d.road)) {
        std::vector<std::size_t> outrun;
        for (const std::size_t logger : needingANote(d)) {
            const LoggerOutcome& clean = d.cleanOf(logger);
            if (lengthOutrunsAnotherRate(clean.draw) &&
                clean.host->parameters[emulator::ParameterBlock::kRateOffset] != clean.draw.parameters.rateHz)
                outrun.push_back(logger);
        }
        failASetUp(d, outrun, outrunPick,
                   "its block asks for another rate than its length counts; the next road runs on another computer");
    }
    if (rangeGarbledBeforeAnotherComputer(d.seed, d.roadIndex, d.road))
        garbleTheRangeWritten(d, rangePick, rangeFlip);
    if (markLostBeforeAnotherComputer(d.seed, d.roadIndex, d.road))
        loseTheMark(d, markPick);
}

void drawAnotherProgram(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kSharedStream + kLaterRoadStreams * d.roadIndex);
    if (!draws.chance(kAnotherProgram))
        return;
    // Its notes fall among the writes after the battery test, where the download and the set-ups
    // read and write the file of known recordings.
    const std::uint64_t writes = d.twin.calls[static_cast<std::size_t>(ftdi::emu::DriverCall::Write)];
    const std::uint64_t from = d.twin.writesToTheBatteryTestEnd < writes ? d.twin.writesToTheBatteryTestEnd + 1 : 1;
    const int notes = static_cast<int>(draws.between(1, kMostOtherNotes));
    std::vector<int> at;
    for (int n = 0; n < notes && writes > 0; ++n)
        at.push_back(static_cast<int>(draws.between(static_cast<std::int64_t>(from), static_cast<std::int64_t>(writes))));
    std::sort(at.begin(), at.end());
    const bool setUpFails = draws.chance(kSetUpFailsBesideTheOther);
    const std::size_t pick = draws.below(d.road.loggers.size());
    DrawnFault shared;
    shared.kind = FaultKind::Shared;
    shared.text = "another program on the road's device-log folder stores notes of its own loggers' recordings at";
    for (const int nth : at) {
        d.result.faults.otherProgramNotes.emplace_back(ftdi::emu::DriverCall::Write, nth);
        shared.text += " write " + std::to_string(nth) + ",";
    }
    shared.text += " and as the road ends";
    d.result.drawn.push_back(std::move(shared));
    if (!setUpFails || d.roadIndex + 1 >= d.road.roads())
        return;
    // A logger that keeps no downloaded mark shows a lost note as a recording filed wrong.
    const std::vector<std::size_t> needing = needingANote(d);
    std::vector<std::size_t> unmarked;
    for (const std::size_t logger : needing)
        if (!firmwareKnowsTheMark(d.road.loggers[logger]))
            unmarked.push_back(logger);
    failASetUp(d, unmarked.empty() ? needing : unmarked, pick, "the next road reads it by the note");
}

void drawNote(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kNoteStream + kLaterRoadStreams * d.roadIndex);
    const bool unwritable = draws.chance(kNoteUnwritable);
    const bool setUpFails = draws.chance(kSetUpFailsBeside);
    const std::size_t failing = draws.below(d.road.loggers.size());
    const auto needs = [&d](std::size_t logger) {
        return !d.holdsAnotherRecording(logger) && setUpNeededANote(d.cleanOf(logger));
    };
    bool needed = false;
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger)
        needed = needed || needs(logger);
    if (!unwritable || !needed)
        return;
    d.result.faults.noteUnwritable = true;
    DrawnFault note;
    note.kind = FaultKind::Note;
    note.text = "the note of how a recording was made cannot be stored (a folder stands where the new copy of "
                "the file of known recordings goes)";
    d.result.drawn.push_back(std::move(note));
    LoggerFaults& f = d.faultsOf(failing);
    if (!setUpFails || !needs(failing) || f.startBlockEchoGarbled)
        return;
    f.startBlockEchoGarbled = true;
    DrawnFault echo;
    echo.kind = FaultKind::Logger;
    echo.logger = failing;
    echo.text = "its echo of the start block comes back garbled (its set-up fails once its block is written)";
    echo.command = emulator::protocol::kWriteStartBlock;
    d.result.drawn.push_back(std::move(echo));
}

}  // namespace kiv::tools::sim::faults
