#pragma once
// One road of the link simulation: emulated loggers drawn from a seed, plugged in alone or in
// a motiDOCK, taken along the device road (DeviceRoad) on one thread in virtual time, with or
// without faults, and what the road left behind: each logger's state, its files, and what the
// road said of it.
//
// Nothing of a road depends on the machine, its load or the day: the job bodies run on the
// road's thread (so the virtual clock never waits on real time), the loggers' clocks are drawn
// from the seed, and the files are read back in name order.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerFamily.h"
#include "emulation/emulator/ParameterBlock.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "emulation/ftdi/DriverCall.h"

namespace kiv::tools::sim {

enum class RecordingKind { Moving, DayLike, Still };

struct LoggerDraw {
    emulator::LoggerFamily family = emulator::LoggerFamily::MK4;
    std::uint16_t serialLow = 100;
    int firmware = 0;
    emulator::RecordingParameters parameters;
    RecordingKind kind = RecordingKind::Moving;
    double seconds = 0;
    emulator::RecordingSpec spec;
    std::uint8_t battery = 190;
};

struct RoadDraw {
    std::vector<LoggerDraw> loggers;
    // More than one logger sit in the slots of one motiDOCK; one alone is plugged in straight.
    bool dock() const { return loggers.size() > 1; }
    // What every logger's clock reads at the start, in seconds since 2004.
    std::uint32_t clockSeconds = 0;
    // How far the PC's clock is ahead of the loggers'.
    std::int32_t pcAheadSeconds = 0;
};

// The loggers and recordings of a seed's road.
RoadDraw drawRoad(std::uint64_t seed);
// "MK4 firmware 600, 10 bit 20 Hz 4 g, still 12.0 h, spare bytes 00, bad stop".
std::string describe(const LoggerDraw& logger);
// The serial the road knows the logger by ("MK140123").
std::string serialOf(const LoggerDraw& logger);

// The faults of a road, logger by logger in the order of the draw.
struct Unplug {
    ftdi::emu::DriverCall call = ftdi::emu::DriverCall::Read;
    int nth = 1;  // the nth call of that driver function, on any port, from the road's start
    std::size_t logger = 0;
};
struct RoadFaults {
    std::vector<emulator::LoggerFaults> loggers;
    std::vector<std::uint8_t> batteryJitter;
    std::optional<Unplug> unplug;
};

// What of a logger's state a road may change.
struct LoggerSnapshot {
    bool holdsRecording = false;
    bool downloadedMark = false;
    std::uint16_t setupNumber = 0;
    emulator::ParameterBlock::Bytes parameters{};
    std::optional<std::array<std::uint8_t, 8>> fileCode;
    std::array<std::uint8_t, 12> startBlock{};
    bool operator==(const LoggerSnapshot&) const = default;
};

struct SavedFile {
    std::string name;  // without ".datx"
    std::vector<std::uint8_t> bytes;
};

struct LoggerOutcome {
    std::string serial;
    bool cameThrough = false;
    // The road's last line for the logger, or why there is none.
    std::string summary;
    LoggerSnapshot before;
    LoggerSnapshot after;
    std::vector<SavedFile> files;  // its ".datx" files, by name
    std::uint32_t sectors = 0;     // the sectors its recording takes
    // Its recording as the logger held it at the start, sector by sector.
    std::shared_ptr<const emulator::RecordingMemory> memory;
    bool badStopped = false;       // its recording stopped without its stop information
    std::array<std::uint32_t, 256> requests{};  // requests it took, by command byte
    std::uint32_t streams = 0;
    emulator::LoggerFaults faultsLeft;  // what of its faults had not come into play
};

struct RoadOutcome {
    std::vector<LoggerOutcome> loggers;
    // ".datx" files whose name carries no logger's serial.
    std::vector<SavedFile> filesOfNoLogger;
    std::array<std::uint64_t, ftdi::emu::kDriverCallCount> calls{};
    bool unplugged = false;
    // What the device road printed, and the log lines of the road when they were asked for.
    std::string printed;
    std::vector<std::string> log;
};

// Runs the road in `folder` (made if missing, and left with the road's files and CSV logs);
// `faults` null runs the clean twin.
RoadOutcome runRoad(const RoadDraw& road, const RoadFaults* faults, const std::filesystem::path& folder,
                    bool keepLog = false);

}  // namespace kiv::tools::sim
