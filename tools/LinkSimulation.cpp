/*
 * Runs the roads of one seed twice, first without faults as a twin and then with drawn faults, and
 * judges each faulty road against its twin. The twin's roads must all come first, because the
 * faults of a road are drawn from its twin's outcome; both sequences share one set of recordings.
 * The verdicts of the roads are then merged into the worst, condensed into a SeedResult, and
 * carried as one line of text that toLine writes and fromLine reads back.
 */
#include "tools/LinkSimulation.h"

#include <algorithm>
#include <sstream>
#include <system_error>
#include <vector>

#include "tools/RoadTruth.h"

namespace kiv::tools::sim {

namespace {

void emptyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Unlike the removal, this overload throws, so a folder that cannot be made ends the seed
    // instead of running without one.
    std::filesystem::create_directories(folder);
}

// The road's loggers on which no fault fell: none of their own, no cancel of the road, and the
// note of their recording not kept from being stored.
void markFaultFree(const FaultDraw& faults, RoadOutcome& road)
{
    // A fault of either kind takes the fault-free mark from all the road's loggers, whatever
    // logger index it carries.
    const bool onEvery = std::any_of(faults.drawn.begin(), faults.drawn.end(), [](const DrawnFault& f) {
        return f.kind == FaultKind::Cancel || f.kind == FaultKind::Note;
    });
    for (std::size_t i = 0; i < road.loggers.size(); ++i) {
        LoggerOutcome& logger = road.loggers[i];
        logger.faultFree = !logger.spare && !onEvery &&
            std::none_of(faults.drawn.begin(), faults.drawn.end(),
                         [i](const DrawnFault& f) { return !ofTheWholeRoad(f) && f.logger == i; });
    }
}

// Gathers, for a seed judged Refused or worse, each such logger with its reason, then the problems
// of the road and the refusals, and last the faults drawn on all roads, so that the text can be
// read without the run.
std::string lostText(const SeedRun& run)
{
    std::ostringstream out;
    const char* separator = "";
    for (std::size_t k = 0; k < run.roads.size(); ++k) {
        const RoadRun& road = run.roads[k];
        const std::string name = "road " + std::to_string(k + 1) + ": ";
        for (std::size_t i = 0; i < road.verdict.loggers.size(); ++i) {
            // Relies on the order of the enum: verdicts below Refused are left out, so inserting a
            // new one changes what is reported.
            if (road.verdict.loggers[i].verdict < Verdict::Refused)
                continue;
            const LoggerOutcome& logger = road.faulty.loggers[i];
            out << separator << name << logger.serial << " (" << (logger.spare ? "plugged in by a swap, " : "")
                << describe(logger.draw) << "): " << road.verdict.loggers[i].why;
            separator = " | ";
        }
        for (const std::string& problem : road.verdict.road) {
            out << separator << name << problem;
            separator = " | ";
        }
        for (const std::string& problem : road.verdict.refused) {
            out << separator << name << problem;
            separator = " | ";
        }
    }
    // The separator starts over as a blank, giving "[faults: road 1 ...; road 2 ...]", or
    // "[faults:]" when none was drawn.
    out << " [faults:";
    separator = " ";
    for (std::size_t k = 0; k < run.roads.size(); ++k) {
        for (const DrawnFault& fault : run.roads[k].faults.drawn) {
            out << separator << "road " << k + 1 << " "
                << (ofTheWholeRoad(fault) ? "" : serialOf(run.road.loggers[fault.logger]) + " ") << fault.text;
            separator = "; ";
        }
    }
    out << "]";
    return printable(out.str());
}

// The roads' verdicts as one: each logger's worst, and every road's problems by its name.
RoadVerdict merged(const std::vector<RoadRun>& roads)
{
    RoadVerdict all;
    for (std::size_t k = 0; k < roads.size(); ++k) {
        const RoadVerdict& v = roads[k].verdict;
        const std::string name = "road " + std::to_string(k + 1) + ": ";
        all.verdict = std::max(all.verdict, v.verdict);
        for (std::size_t i = 0; i < v.loggers.size(); ++i) {
            // Roads may list different numbers of loggers, so the merged list grows to the
            // longest; entries are matched by index.
            if (all.loggers.size() <= i)
                all.loggers.emplace_back();
            // Strictly greater, so on a tie the earliest road's reason stays: Refused on roads 1
            // and 2 reads "road 1: ...".
            if (v.loggers[i].verdict > all.loggers[i].verdict)
                all.loggers[i] = {v.loggers[i].verdict, name + v.loggers[i].why};
        }
        for (const std::string& line : v.road)
            all.road.push_back(name + line);
        for (const std::string& line : v.refused)
            all.refused.push_back(name + line);
    }
    return all;
}

// The position of a digit is the numeric value of its FaultKind, so reordering the kinds changes
// the meaning of lines already written.
std::string bits(const std::array<bool, kFaultKinds>& flags)
{
    std::string text;
    for (bool flag : flags)
        text += flag ? '1' : '0';
    return text;
}

bool readBits(const std::string& text, std::array<bool, kFaultKinds>& flags)
{
    // The length check keeps the indexing below in range and turns away a line written with
    // another number of kinds.
    if (text.size() != kFaultKinds || text.find_first_not_of("01") != std::string::npos)
        return false;
    for (std::size_t i = 0; i < kFaultKinds; ++i)
        flags[i] = text[i] == '1';
    return true;
}

}  // namespace

// Leaves both folders filled for the caller, and empties them at the start so that files of an
// earlier run cannot mix in.
SeedRun runSeed(std::uint64_t seed, const std::filesystem::path& folder, bool keepLog, const AfterRoad& afterEachRoad)
{
    SeedRun run;
    run.seed = seed;
    run.road = drawRoad(seed);
    emptyFolder(folder / "twin");
    emptyFolder(folder / "faulty");
    RoadRecordings recordings;
    run.roads.resize(run.road.roads());
    {
        // The block ends the twin sequence before the faulty one is made; each call of next runs
        // the following road of its sequence.
        RoadSequence twin(run.road, folder / "twin", keepLog, &recordings);
        for (RoadRun& road : run.roads)
            road.twin = twin.next(nullptr, afterEachRoad);
    }
    // Which road's recording each logger holds as a road begins, on the twin's roads and on the
    // faulty ones: a logger set up to the end on a road has recorded anew by the next.
    const std::size_t loggers = run.road.loggers.size();
    // 0 stands for the recording held at the start, k + 1 for the one made after the road with
    // index k.
    std::vector<std::size_t> twinHolds(loggers, 0);
    std::vector<std::size_t> faultyHolds(loggers, 0);
    const auto recordedAnew = [&run, loggers](std::vector<std::size_t>& holds, const RoadOutcome& outcome,
                                              std::size_t k) {
        // The outcome may list fewer or more loggers than the seed drew; only indexes present in
        // both are looked at.
        for (std::size_t i = 0; i < loggers && i < outcome.loggers.size(); ++i)
            if (k < run.road.later.size() && run.road.later[k].at(i) && setUpToTheEnd(outcome.loggers[i]))
                holds[i] = k + 1;
    };
    {
        RoadSequence faulty(run.road, folder / "faulty", keepLog, &recordings);
        for (std::size_t k = 0; k < run.roads.size(); ++k) {
            RoadRun& road = run.roads[k];
            std::vector<bool> holdsAnother(loggers);
            // If the twin set a logger up on the first road and it recorded anew, the twin holds
            // 1; if a fault prevented that set-up, the faulty side still holds 0, and the logger
            // counts as holding another recording.
            for (std::size_t i = 0; i < loggers; ++i)
                holdsAnother[i] = faultyHolds[i] != twinHolds[i];
            road.faults = drawFaults(seed, run.road, road.twin, k, holdsAnother);
            road.faulty = faulty.next(&road.faults.faults, afterEachRoad);
            markFaultFree(road.faults, road.faulty);
            road.verdict = judge(road.twin, road.faulty);
            // Updated only after the faults are drawn, since both lists must describe the loggers
            // as the road begins.
            recordedAnew(twinHolds, road.twin, k);
            recordedAnew(faultyHolds, road.faulty, k);
        }
    }
    run.verdict = merged(run.roads);
    return run;
}

SeedResult resultOf(const SeedRun& run)
{
    SeedResult result;
    result.seed = run.seed;
    result.verdict = run.verdict.verdict;
    for (const RoadRun& road : run.roads) {
        for (const DrawnFault& fault : road.faults.drawn) {
            const auto kind = static_cast<std::size_t>(fault.kind);
            result.drawn[kind] = true;
            // Kept once true: a kind may be drawn on several roads, and a later draw that never
            // came into play must not clear an earlier one that did.
            result.inPlay[kind] = result.inPlay[kind] || cameIntoPlay(fault, road.faults, road.faulty);
        }
    }
    // For milder verdicts the text stays empty.
    if (result.verdict >= Verdict::Refused)
        result.lost = lostText(run);
    return result;
}

// The result is complete before the folders go, and errors in removing them are ignored. If the
// run throws, the folders stay behind.
SeedResult simulateSeed(std::uint64_t seed, const std::filesystem::path& folder)
{
    const SeedResult result = resultOf(runSeed(seed, folder));
    std::error_code ec;
    std::filesystem::remove_all(folder / "twin", ec);
    std::filesystem::remove_all(folder / "faulty", ec);
    return result;
}

// The free text goes last because it may contain blanks, while the fields before it are split at
// them; newlines in it become blanks to keep one result on one line.
std::string toLine(const SeedResult& result)
{
    std::string lost = result.lost;
    std::replace(lost.begin(), lost.end(), '\n', ' ');
    std::ostringstream out;
    out << result.seed << " " << nameOf(result.verdict) << " " << bits(result.drawn) << " " << bits(result.inPlay)
        << " " << lost;
    return out.str();
}

// Gives nothing when a field is absent, a bit string has the wrong length or other characters, or
// the verdict's name is unknown; a new verdict needs a branch here to be read back.
std::optional<SeedResult> fromLine(const std::string& line)
{
    std::istringstream in(line);
    SeedResult result;
    std::string verdict, drawn, inPlay;
    if (!(in >> result.seed >> verdict >> drawn >> inPlay))
        return std::nullopt;
    if (!readBits(drawn, result.drawn) || !readBits(inPlay, result.inPlay))
        return std::nullopt;
    if (verdict == nameOf(Verdict::Same))
        result.verdict = Verdict::Same;
    else if (verdict == nameOf(Verdict::Safe))
        result.verdict = Verdict::Safe;
    else if (verdict == nameOf(Verdict::Residual))
        result.verdict = Verdict::Residual;
    else if (verdict == nameOf(Verdict::Refused))
        result.verdict = Verdict::Refused;
    else if (verdict == nameOf(Verdict::Lost))
        result.verdict = Verdict::Lost;
    else
        return std::nullopt;
    // Skips the blank that toLine writes before the text; if nothing follows, the read fails and
    // `lost` stays empty, which is still a valid result.
    std::getline(in >> std::ws, result.lost);
    return result;
}

}  // namespace kiv::tools::sim
