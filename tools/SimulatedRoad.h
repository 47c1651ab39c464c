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
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/DataSources/KnownRecordings.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerFamily.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/ParameterBlock.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "emulation/ftdi/DriverCall.h"

namespace kiv::tools::sim {

class SeededDraws;

enum class RecordingKind { Moving, DayLike, Still };
// How many sectors after a recording's stop sector a road keeps of each logger.
inline constexpr std::uint32_t kSectorsPastTheStopKept = 8;
// What the battery test should find: a battery in good order, one that is low (the logger may
// still be set up), or one that is not connected (the logger runs from its charger).
enum class BatteryHealth { Good, Low, NotConnected };

struct LoggerDraw {
    emulator::LoggerFamily family = emulator::LoggerFamily::MK4;
    std::uint16_t serialLow = 100;
    int firmware = 0;
    emulator::RecordingParameters parameters;
    RecordingKind kind = RecordingKind::Moving;
    double seconds = 0;
    emulator::RecordingSpec spec;
    std::uint8_t battery = 190;
    BatteryHealth health = BatteryHealth::Good;
    // How far its readings wander: within the battery's own tolerance when it is connected,
    // across a wide band when it is not.
    std::uint8_t batteryWander = 0;
    // Where the logger's protocol leaves it a choice, the way this one goes (the twin's logger
    // goes the same way: it is the logger's, not a fault): when it counts a set-up, whether and
    // when a set-up adds to its history, whether it shows a start once written, whether a set-up
    // erases its memory (an older recording then lies past the stop sector), its memory's size,
    // how long it takes to answer each command (whole, within the command's time limit),
    // what it counts its LED flashes by where its samples come at a rate of their own, and
    // whether it is recording when it is plugged in.
    emulator::LoggerVariant variant;
    std::optional<emulator::RecordingSpec> olderRecording;  // made into variant.olderRecording
    // Its memory ends at the stop sector of the recording it holds on the first road (one the
    // recording filled, or one of just that size), or has twenty sectors where that recording
    // takes fewer: variant.memorySectors is made so once that recording is, and a later recording
    // stops where the memory is full.
    bool memoryEndsAtStop = false;
    bool recording = false;
    // Whether any of the above is drawn.
    bool varies() const;
};

// A recording a logger makes between two roads, once it was set up on the first.
struct LaterRecording {
    RecordingKind kind = RecordingKind::Still;
    double seconds = 0;
    emulator::RecordingSpec spec;
    // Still recording as it is plugged in on the next road.
    bool recording = false;
};

struct RoadDraw {
    std::vector<LoggerDraw> loggers;
    // The roads after the first, each plugging the same loggers in again: before road k + 1,
    // logger i, when it was set up on road k, has recorded later[k - 1][i] (nothing: it has
    // recorded nothing yet). The recordings are drawn with the road: the twin and the faulty
    // road give the same logger the same one.
    std::vector<std::vector<std::optional<LaterRecording>>> later;
    std::size_t roads() const { return 1 + later.size(); }
    // More than one logger sit in the slots of one motiDOCK; one alone is plugged in straight.
    bool dock() const { return loggers.size() > 1; }
    // What every logger's clock reads at the start, in seconds since 2004.
    std::uint32_t clockSeconds = 0;
    // How far the PC's clock is ahead of the loggers'.
    std::int32_t pcAheadSeconds = 0;
};

// The loggers and recordings of a seed's road.
RoadDraw drawRoad(std::uint64_t seed);
// Another logger than the road's: its serial apart from theirs, drawn from `draws` (a logger
// that a swap plugs in).
LoggerDraw drawSpareLogger(SeededDraws& draws, std::size_t index);
// "MK4 firmware 600, 10 bit 20 Hz 4 g, still 12.0 h, spare bytes 00, bad stop".
std::string describe(const LoggerDraw& logger);
// The serial the road knows the logger by ("MK140123").
std::string serialOf(const LoggerDraw& logger);
// The rate a logger takes its samples at whatever its rate byte says (an MK4Plus that interleaves
// its magnetometer); none where it takes them at its rate byte's.
std::optional<std::uint8_t> rateOfItsOwn(const LoggerDraw& logger);

// The faults of a road, logger by logger in the order of the draw.
struct Unplug {
    ftdi::emu::DriverCall call = ftdi::emu::DriverCall::Read;
    int nth = 1;  // the nth call of that driver function, on any port, from the road's start
    std::size_t logger = 0;
};
// One logger pulled out while stage 0 reads the ports, and the spare logger (or the same one
// again) plugged in: into the port it left, or into another of its hub.
struct Swap {
    std::size_t out = 0;
    ftdi::emu::DriverCall outCall = ftdi::emu::DriverCall::EeRead;
    int outNth = 1;  // counted from the road's start
    bool again = false;  // the same logger goes back in; otherwise the spare one
    ftdi::emu::DriverCall inCall = ftdi::emu::DriverCall::EeRead;
    int inNth = 1;
    unsigned inPort = 1;  // the dock's slot, or the root hub's port
};
// The user stops the road at a driver call.
struct Cancel {
    ftdi::emu::DriverCall call = ftdi::emu::DriverCall::Read;
    int nth = 1;
};
// What goes wrong with one logger's upload to the cloud: no answer, an error, a success with
// an empty body, or its file changed on the disk between its download and its upload.
struct CloudFault {
    enum class Kind { NoAnswer, Error, EmptyBody, BytesChanged };
    std::size_t logger = 0;
    Kind kind = Kind::NoAnswer;
    std::size_t byte = 0;  // BytesChanged: which byte of the file, counted from its end
};
struct RoadFaults {
    std::vector<emulator::LoggerFaults> loggers;
    std::vector<std::uint8_t> batteryJitter;
    std::optional<Unplug> unplug;
    std::optional<Swap> swap;
    std::optional<LoggerDraw> spare;  // the logger a swap plugs in, judged after the road's
    std::optional<Cancel> cancel;
    std::optional<CloudFault> cloud;
    // The device-log folder's file of known recordings cannot be written: a folder stands where
    // its new copy goes.
    bool noteUnwritable = false;
    // The road runs on another computer than the first road of the seed: a program with a
    // device-log folder and a download folder of its own, which has noted nothing yet (0: the first
    // computer; each other number a computer of its own).
    unsigned computer = 0;
    // Another program shares the road's device-log folder: it starts with the road, and stores notes
    // of other loggers' recordings as the road makes these driver calls (counted from its start),
    // and once more as it ends.
    std::vector<std::pair<ftdi::emu::DriverCall, int>> otherProgramNotes;
};

// What of a logger's state a road may change.
struct LoggerSnapshot {
    bool holdsRecording = false;
    bool downloadedMark = false;
    std::uint16_t setupNumber = 0;
    emulator::ParameterBlock::Bytes parameters{};
    std::optional<std::array<std::uint8_t, 8>> fileCode;
    std::array<std::uint8_t, 12> startBlock{};
    // The serial digits the program wrote back to a logger that was recording, as they came.
    std::optional<std::array<std::uint8_t, 5>> serialWriteBack;
    bool operator==(const LoggerSnapshot&) const = default;
};

struct SavedFile {
    std::string name;  // without ".datx"
    std::vector<std::uint8_t> bytes;
    std::filesystem::path path;
};

// A file of a logger's that an earlier road filed, or that the cloud took on it, with what the PC's
// clock read as that road began and ended (it is dated between).
struct EarlierCopy {
    SavedFile file;
    std::uint32_t pcClockBefore = 0;
    std::uint32_t pcClockAfter = 0;
};

// What the program says of a logger it held: its battery verdict, the states of its download
// and programming, and what it set up, as it would write them to the logger.
struct HostView {
    enum class Battery { NotTested, Unread, Connected, NotConnected };
    Battery battery = Battery::NotTested;
    int downloadState = 0;
    int programmingState = 0;
    emulator::ParameterBlock::Bytes parameters{};
    std::array<std::uint8_t, 12> startBlock{};
    std::array<std::uint8_t, 8> fileCode{};
    std::vector<std::uint8_t> batteryReadings;  // those its battery verdict rests on
    // Set up as its echoes say, with the warning that the set-up could not be confirmed: nothing
    // it read back showed whether the commit came.
    bool setUpUnconfirmed = false;
};

// One row of the set-up log the road wrote.
struct SetupRow {
    std::string serial;
    std::string result;
    std::string fileCode;
    std::string startCondition;
    int rateHz = 0;
    int bits = 0;
    std::string sensitivity;
};

// One row of the download log the road wrote.
struct DownloadRow {
    std::string serial;
    std::string result;
    std::string fileName;
    std::string fileSize;
    std::string startTime;
    std::string startSector;
    std::string stopSector;
};

struct LoggerOutcome {
    std::string serial;
    LoggerDraw draw;
    bool spare = false;  // plugged in by a swap: it has no twin
    std::optional<HostView> host;  // none when the program held no logger of its serial
    bool cameThrough = false;
    // The road's last line for the logger, or why there is none.
    std::string summary;
    LoggerSnapshot before;
    LoggerSnapshot after;
    std::vector<SavedFile> files;  // its ".datx" files, by name
    std::uint32_t sectors = 0;     // the sectors its recording takes
    // Its recording as the logger held it at the start, sector by sector.
    std::shared_ptr<const emulator::RecordingMemory> memory;
    // The sectors it streams after its recording's stop sector (kSectorsPastTheStopKept of them):
    // erased, or an older recording's.
    std::vector<emulator::RecordingMemory::Sector> pastTheStop;
    bool badStopped = false;       // its recording stopped without its stop information
    std::array<std::uint32_t, 256> requests{};  // requests it took, by command byte
    // Of its battery requests, those the connection made before the battery test.
    std::uint32_t batteryRequestsBeforeTheTest = 0;
    std::uint32_t streams = 0;
    std::uint32_t hostBytes = 0;  // bytes the program wrote to it
    std::vector<std::uint32_t> commits;  // which of them (counting from 1) committed a set-up
    std::vector<std::uint32_t> blockWrites;  // and which began a parameter block: its bytes follow
    emulator::LoggerFaults faultsLeft;  // what of its faults had not come into play
    emulator::RecordingParameters parametersAfter;  // as its parameter block asks for them
    std::uint32_t clockAfter = 0;  // what its clock reads when the road ends
    std::uint32_t clockSets = 0;   // clock values it was sent
    // Battery values its replies carried, and bytes of noise on its line, on every road so far.
    std::bitset<256> batteryValuesSent;
    // Requests of the parameter block it took before the set-up began: the set-up's first read
    // is the next.
    std::uint32_t parameterReadsBeforeSetUp = 0;
    // Still plugged in when the road ends: an emulated logger's clock stops while it is out.
    bool pluggedAtEnd = false;
    // When its recording started, by its own clock (which its files are dated by), in seconds
    // since 2004.
    std::uint32_t recordingStartSeconds = 0;
    // What the PC's clock read when the road began and when it ended, in seconds since 2004:
    // a file downloaded on the road is dated between.
    std::uint32_t pcClockBefore = 0;
    std::uint32_t pcClockAfter = 0;
    // The serial's digits as a program that learnt them from the logger writes them back.
    std::array<std::uint8_t, 5> serialWriteBack{};
    // Bytes the program wrote to it were garbled or lost on the road: what it holds of them is
    // the line's doing.
    bool hostBytesGarbled = false;
    // Its parameter block as it was when it made the recording it holds (its set-up number).
    emulator::ParameterBlock::Bytes recordedBlock{};
    // Its setup history as the road begins: the times of its set-ups, which differ between
    // a logger and its twin once the two were set up at other times.
    std::array<std::uint8_t, 256> setupHistory{};
    // And as it ends: a set-up the logger made is a new entry there, however it counts it.
    std::array<std::uint8_t, 256> setupHistoryAfter{};
    // The files the road's faults changed on the disk after the program wrote them: `files`
    // holds them as the program wrote them.
    std::vector<std::string> changedFiles;
    // Uploads of its files the road asked of the cloud.
    std::uint32_t uploads = 0;
    // Copies of its files the cloud took on the roads before.
    std::vector<EarlierCopy> cloudBefore;
    // Its files that the roads before filed, on whichever computer, as they lie on the disk.
    std::vector<EarlierCopy> filedBefore;
    // Its parameter block was written by a set-up that did not end, on another computer than the
    // road's: the block describes the next recording, and the road's program holds no note of the
    // recording it has.
    bool blockOfASetUpElsewhere = false;
    // The recording parameters its parameter block asks for as the road begins.
    emulator::RecordingParameters parametersBefore;
    // The recording that the note of the road's device-log folder names for its serial as the road
    // begins, as the file holds it; none without a note.
    std::optional<KnownRecordings::Identity> notedHere;
    // No fault of the road's falls on it: none of its own, and the road not cancelled. Such a
    // logger is brought through whatever befalls the others.
    bool faultFree = false;
};

struct RoadOutcome {
    std::vector<LoggerOutcome> loggers;
    // ".datx" files whose name carries no logger's serial.
    std::vector<SavedFile> filesOfNoLogger;
    std::array<std::uint64_t, ftdi::emu::kDriverCallCount> calls{};
    // The driver calls of stage 0.
    std::array<std::uint64_t, ftdi::emu::kDriverCallCount> stage0Calls{};
    // The writes of the road (on any port, from its start) before its first battery test began,
    // and up to that test's end: none on a road that tested no battery.
    std::uint64_t writesBeforeTheBatteryTest = 0;
    std::uint64_t writesToTheBatteryTestEnd = 0;
    bool unplugged = false;
    bool swapped = false;
    bool cancelled = false;
    std::vector<SetupRow> setupRows;
    std::vector<DownloadRow> downloadRows;
    // What the cloud took on the road: each file sent, by the serial it was sent for.
    std::vector<std::pair<std::string, SavedFile>> cloud;
    // What the PC's clock reads when the road ends, in seconds since 2004.
    std::uint32_t pcClockAfter = 0;
    // The notes another program sharing the device-log folder stored that the file of known
    // recordings no longer holds as it stored them when the road ends.
    std::vector<std::string> otherProgramNotesLost;
    // What the device road printed, and the log lines of the road when they were asked for.
    std::string printed;
    std::vector<std::string> log;
};

// Runs the road in `folder` (made if missing, and left with the road's files and CSV logs);
// `faults` null runs the clean twin. `afterRoad`, when given, is called with the folder once the
// road has ended and before its files are read (a test plants an error there).
// `recordings`, when given, holds the recordings of the road's loggers: made by the first run
// that finds it empty and taken by the next (the twin and the faulty road record alike).
using AfterRoad = std::function<void(const std::filesystem::path&)>;
struct RoadRecordings {
    // Which road, which logger, recorded with which parameters.
    struct Key {
        std::size_t road = 0;
        std::size_t logger = 0;
        emulator::RecordingParameters parameters;
        bool operator==(const Key&) const = default;
    };
    // A recording as the logger made it: cut short where its memory filled.
    struct Made {
        emulator::RecordingSpec spec;
        std::shared_ptr<const emulator::RecordingMemory> memory;
    };
    std::vector<std::pair<Key, Made>> made;
};
RoadOutcome runRoad(const RoadDraw& road, const RoadFaults* faults, const std::filesystem::path& folder,
                    bool keepLog = false, const AfterRoad& afterRoad = nullptr, RoadRecordings* recordings = nullptr);

// The roads of one seed, one after another, with the same emulated loggers: each road plugs
// them in (alone or in the dock), takes them along the device road with a program started
// anew on the same folder (its files, CSV logs and what it remembers of recordings carry on),
// and pulls them out; the loggers keep their state, and those set up record anew between roads
// (RoadDraw::later). What each road says of a logger counts from that road's start.
class RoadSequence {
public:
    RoadSequence(const RoadDraw& road, const std::filesystem::path& folder, bool keepLog = false,
                 RoadRecordings* recordings = nullptr);
    ~RoadSequence();
    RoadSequence(const RoadSequence&) = delete;
    RoadSequence& operator=(const RoadSequence&) = delete;
    // Runs the next road, with `faults` (null: clean).
    RoadOutcome next(const RoadFaults* faults, const AfterRoad& afterRoad = nullptr);
    std::size_t roadsRun() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kiv::tools::sim
