#include "tools/LinkSimulation.h"

#include <algorithm>
#include <sstream>
#include <system_error>

namespace kiv::tools::sim {

namespace {

void emptyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
}

std::string lostText(const SeedRun& run)
{
    std::ostringstream out;
    const char* separator = "";
    for (std::size_t i = 0; i < run.verdict.loggers.size(); ++i) {
        if (run.verdict.loggers[i].verdict != Verdict::Lost)
            continue;
        const LoggerOutcome& logger = run.faulty.loggers[i];
        out << separator << logger.serial << " (" << (logger.spare ? "plugged in by a swap, " : "")
            << describe(logger.draw)
            << "): " << run.verdict.loggers[i].why;
        separator = " | ";
    }
    for (const std::string& problem : run.verdict.road) {
        out << separator << problem;
        separator = " | ";
    }
    out << " [faults:";
    separator = " ";
    for (const DrawnFault& fault : run.faults.drawn) {
        out << separator << (fault.kind == FaultKind::Many ? "" : serialOf(run.road.loggers[fault.logger]) + " ")
            << fault.text;
        separator = "; ";
    }
    out << "]";
    return printable(out.str());
}

std::string bits(const std::array<bool, kFaultKinds>& flags)
{
    std::string text;
    for (bool flag : flags)
        text += flag ? '1' : '0';
    return text;
}

bool readBits(const std::string& text, std::array<bool, kFaultKinds>& flags)
{
    if (text.size() != kFaultKinds || text.find_first_not_of("01") != std::string::npos)
        return false;
    for (std::size_t i = 0; i < kFaultKinds; ++i)
        flags[i] = text[i] == '1';
    return true;
}

}  // namespace

SeedRun runSeed(std::uint64_t seed, const std::filesystem::path& folder, bool keepLog, const AfterRoad& afterEachRoad)
{
    SeedRun run;
    run.seed = seed;
    run.road = drawRoad(seed);
    emptyFolder(folder / "twin");
    emptyFolder(folder / "faulty");
    RoadRecordings recordings;
    run.twin = runRoad(run.road, nullptr, folder / "twin", keepLog, afterEachRoad, &recordings);
    run.faults = drawFaults(seed, run.road, run.twin);
    run.faulty = runRoad(run.road, &run.faults.faults, folder / "faulty", keepLog, afterEachRoad, &recordings);
    run.verdict = judge(run.twin, run.faulty);
    return run;
}

SeedResult resultOf(const SeedRun& run)
{
    SeedResult result;
    result.seed = run.seed;
    result.verdict = run.verdict.verdict;
    for (const DrawnFault& fault : run.faults.drawn) {
        const auto kind = static_cast<std::size_t>(fault.kind);
        result.drawn[kind] = true;
        result.inPlay[kind] = result.inPlay[kind] || cameIntoPlay(fault, run.faults, run.faulty);
    }
    if (result.verdict == Verdict::Lost)
        result.lost = lostText(run);
    return result;
}

SeedResult simulateSeed(std::uint64_t seed, const std::filesystem::path& folder)
{
    const SeedResult result = resultOf(runSeed(seed, folder));
    std::error_code ec;
    std::filesystem::remove_all(folder / "twin", ec);
    std::filesystem::remove_all(folder / "faulty", ec);
    return result;
}

std::string toLine(const SeedResult& result)
{
    std::string lost = result.lost;
    std::replace(lost.begin(), lost.end(), '\n', ' ');
    std::ostringstream out;
    out << result.seed << " " << nameOf(result.verdict) << " " << bits(result.drawn) << " " << bits(result.inPlay)
        << " " << lost;
    return out.str();
}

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
    else if (verdict == nameOf(Verdict::Lost))
        result.verdict = Verdict::Lost;
    else
        return std::nullopt;
    std::getline(in >> std::ws, result.lost);
    return result;
}

}  // namespace kiv::tools::sim
