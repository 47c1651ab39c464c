#include "tools/RoadTruth.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <system_error>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/HeaderBlockLayout.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/ParameterBlock.h"

namespace kiv::tools::sim {

namespace {

constexpr std::size_t kHeaderBytes = DatxHeader::kBlockLength;
constexpr DateTime kEpoch{2004, 1, 1, 0, 0, 0};
// A time the program reads off a logger is whole seconds late by up to the time its question
// takes, and the PC's and the logger's seconds do not tick together.
constexpr std::int64_t kClockSlackSeconds = 2;
// The bytes of the parameter block that count the set-ups: the logger's own.
constexpr std::size_t kSetupNumberHigh = emulator::ParameterBlock::kSetupNumberOffset;
constexpr std::size_t kSetupNumberLow = kSetupNumberHigh + 1;
// The start block bytes the logger keeps; the four after them are unused.
constexpr std::size_t kStartBlockKept = 8;
constexpr std::uint8_t kStartConditionBits = 0x7F;
constexpr int kMostRateTheReaderTakes = 80;

std::int64_t secondsApart(std::uint32_t a, std::uint32_t b)
{
    // Round the clock's period, the nearer way.
    const auto period = static_cast<std::int64_t>(emulator::protocol::kClockPeriodSeconds);
    std::int64_t d = (static_cast<std::int64_t>(a) - b) % period;
    if (d > period / 2)
        d -= period;
    if (d < -period / 2)
        d += period;
    return d;
}

std::uint32_t secondsSince2004(const DateTime& time)
{
    const std::int64_t seconds = kEpoch.secondsUntil(time);
    const auto period = static_cast<std::int64_t>(emulator::protocol::kClockPeriodSeconds);
    return static_cast<std::uint32_t>((seconds % period + period) % period);
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t n)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += i ? " " : "";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// A file of the given bytes in the temporary folder, removed at the end.
class ScratchFile {
public:
    explicit ScratchFile(const std::vector<std::uint8_t>& bytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-truth-XXXXXX.datx").string();
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(".datx")));
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "cannot make a scratch file");
        path_ = pattern;
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd);
                std::filesystem::remove(path_);
                throw std::system_error(errno, std::generic_category(), "cannot write a scratch file");
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    std::string folder() const { return path_.parent_path().string() + "/"; }
    std::string name() const { return path_.stem().string(); }

private:
    std::filesystem::path path_;
};

// Whether the file at `path` holds `bytes`.
bool holds(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    if (path.empty() || std::filesystem::file_size(path, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> onDisk(bytes.size());
    in.read(onDisk.data(), static_cast<std::streamsize>(onDisk.size()));
    return in && std::equal(onDisk.begin(), onDisk.end(), bytes.begin(),
                            [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

int rateByteOf(const SavedFile& file)
{
    return file.bytes.size() > header_block::kSampleRate ? file.bytes[header_block::kSampleRate] : -1;
}

// The header's facts against the logger's set-up and its recording.
void headerAgainstTruth(const DatxHeader& header, int rateByte, const LoggerOutcome& logger, std::ostringstream& wrong)
{
    const emulator::RecordingParameters& p = logger.draw.parameters;
    const emulator::RecordingMemory& memory = *logger.memory;
    if (header.getSerialNumberString() != logger.serial)
        wrong << ", serial " << header.getSerialNumberString();
    if (const std::int64_t off = secondsApart(secondsSince2004(header.startDateTime), logger.recordingStartSeconds);
        std::llabs(off) > kClockSlackSeconds)
        wrong << ", start " << off << " s off the recording's";
    // The rate the logger recorded at (an MK4Plus with its magnetometer interleaved records at
    // 20 Hz whatever its rate byte says). The reader takes a rate byte above 80 for 20 Hz: such a
    // file is held to the byte it carries.
    const int recordedRate = memory.signal().format().rateHz;
    const bool beyondTheReader = recordedRate > kMostRateTheReaderTakes && rateByte == recordedRate;
    if (header.sampleRate != recordedRate && !beyondTheReader)
        wrong << ", rate " << header.sampleRate << " Hz for " << recordedRate;
    if (header.bitResolution != p.bits)
        wrong << ", " << header.bitResolution << " bit for " << int{p.bits};
    if (header.rangeCode != p.rangeCode)
        wrong << ", range code " << header.rangeCode << " for " << int{p.rangeCode};
    if (header.startSector != 0 || header.stopSector != memory.stopSector())
        wrong << ", sectors " << header.startSector << "-" << header.stopSector << " for 0-" << memory.stopSector();
}

// The samples and the sectors' records against what the logger recorded.
void dataAgainstTruth(const DatxFileParser& parser, const LoggerOutcome& logger, std::ostringstream& wrong)
{
    const emulator::RecordingMemory& memory = *logger.memory;
    const emulator::GeneratedSignal& signal = memory.signal();
    const auto* section = dynamic_cast<const DatxDataSection_Accelerometer*>(&parser.getDataSection());
    if (!section || section->channels.size() != 3) {
        wrong << ", no accelerometer columns";
        return;
    }
    const std::uint32_t count = signal.sampleCount();
    const auto& columns = section->channels;
    if (columns[0].size() != count || columns[1].size() != count || columns[2].size() != count)
        wrong << ", " << columns[0].size() << " samples for " << count;
    const auto compared = static_cast<std::uint32_t>(
        std::min({columns[0].size(), columns[1].size(), columns[2].size(), std::size_t{count}}));
    const std::uint16_t* x = columns[0].data();
    const std::uint16_t* y = columns[1].data();
    const std::uint16_t* z = columns[2].data();
    // A moving stretch is held to the samples the signal kept, a still one to its one sample.
    const auto firstOther = [&]() -> std::optional<std::uint32_t> {
        for (std::uint32_t i = 0; i < compared;) {
            const std::span<const emulator::Triplet> kept = signal.keptMovingFrom(i);
            if (!kept.empty()) {
                const std::uint32_t from = i;
                for (const std::uint32_t end = std::min(from + static_cast<std::uint32_t>(kept.size()), compared);
                     i < end; ++i) {
                    const emulator::Triplet& expected = kept[i - from];
                    if (x[i] != expected.x || y[i] != expected.y || z[i] != expected.z)
                        return i;
                }
                continue;
            }
            const emulator::Triplet expected = signal.accel(i);
            for (const std::uint32_t end = std::min(signal.stillUntil(i), compared); i < end; ++i)
                if (x[i] != expected.x || y[i] != expected.y || z[i] != expected.z)
                    return i;
        }
        return std::nullopt;
    };
    if (const std::optional<std::uint32_t> other = firstOther())
        wrong << ", sample " << *other << " other than the logger's";
    const DatxSensorData& records = parser.getSensorData();
    const std::uint32_t sectors = memory.sectorCount();
    if (records.ledFlashCounter.size() < sectors) {
        wrong << ", " << records.ledFlashCounter.size() << " sector records for " << sectors;
        return;
    }
    for (std::uint32_t n = 0; n < sectors; ++n) {
        if (records.ledFlashCounter[n] != memory.sensors(n).ledFlashCounter) {
            wrong << ", sector " << n << "'s LED-flash counter " << records.ledFlashCounter[n] << " for "
                  << memory.sensors(n).ledFlashCounter;
            break;
        }
    }
}

std::string stateOf(const LoggerOutcome& logger)
{
    const emulator::RecordingParameters& p = logger.parametersAfter;
    std::ostringstream out;
    out << int{p.bits} << " bit " << int{p.rateHz} << " Hz range code " << int{p.rangeCode};
    return out.str();
}

// What the program says it set up, against what the logger holds.
void setUpAgainstTruth(const LoggerOutcome& logger, const HostView& host, std::vector<std::string>& wrong)
{
    const LoggerSnapshot& after = logger.after;
    if (!setUpAgain(logger)) {
        wrong.push_back("said to be set up, yet it took no new set-up");
        return;
    }
    if (after.setupNumber != static_cast<std::uint16_t>(logger.before.setupNumber + 1))
        wrong.push_back("set up " + std::to_string(after.setupNumber - logger.before.setupNumber) +
                        " times for once");
    for (std::size_t i = 0; i < after.parameters.size(); ++i) {
        if (i != kSetupNumberHigh && i != kSetupNumberLow && after.parameters[i] != host.parameters[i]) {
            wrong.push_back("set up with parameter byte " + std::to_string(i) + " " +
                            hexBytes(&after.parameters[i], 1) + " where the program sent " +
                            hexBytes(&host.parameters[i], 1) + " (" + stateOf(logger) + ")");
            break;
        }
    }
    if (!std::equal(after.startBlock.begin(), after.startBlock.begin() + kStartBlockKept, host.startBlock.begin()))
        wrong.push_back("set up with start block " + hexBytes(after.startBlock.data(), kStartBlockKept) +
                        " where the program sent " + hexBytes(host.startBlock.data(), kStartBlockKept));
    if (after.fileCode != host.fileCode)
        wrong.push_back("set up with file code " +
                        (after.fileCode ? hexBytes(after.fileCode->data(), after.fileCode->size()) : "none") +
                        " where the program sent " + hexBytes(host.fileCode.data(), host.fileCode.size()));
}

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A row of the set-up log that says the logger was set up, against what it holds.
void rowAgainstTruth(const LoggerOutcome& logger, const SetupRow& row, std::vector<std::string>& wrong)
{
    std::ostringstream out;
    const emulator::RecordingParameters& p = logger.parametersAfter;
    if (!setUpAgain(logger))
        out << ", yet it took no new set-up";
    if (row.rateHz != p.rateHz)
        out << ", " << row.rateHz << " Hz where it records at " << int{p.rateHz};
    if (row.bits != p.bits)
        out << ", " << row.bits << " bit where it records " << int{p.bits};
    if (row.sensitivity != "+/-" + std::to_string(static_cast<int>(p.rangeG())) + "g")
        out << ", " << row.sensitivity << " where it records at +/-" << p.rangeG() << "g";
    const std::string code = logger.after.fileCode
        ? trimmed(std::string(logger.after.fileCode->begin(), logger.after.fileCode->end()))
        : std::string();
    if (trimmed(row.fileCode) != code)
        out << ", file code \"" << row.fileCode << "\" where it holds \"" << code << "\"";
    const int condition = logger.after.startBlock[0] & kStartConditionBits;
    if (row.startCondition != RecordingSetupLog::startConditionText(condition))
        out << ", start " << row.startCondition << " where it holds condition " << condition;
    if (!out.str().empty())
        wrong.push_back("the set-up log says it was set up" + out.str());
}

}  // namespace

bool setUpAgain(const LoggerOutcome& logger)
{
    return logger.after.setupNumber != logger.before.setupNumber ||
        (logger.before.holdsRecording && !logger.after.holdsRecording);
}

bool emptyByItsOwnWord(const LoggerOutcome& logger) { return logger.badStopped && logger.sectors <= 1; }

std::string fileAgainstTruth(const SavedFile& file, const LoggerOutcome& logger, bool samples)
{
    std::ostringstream wrong;
    if (samples) {
        // The reader reads a file: the bytes judged are read where they lie, or from a file of
        // their own when they are no longer those of the road's file.
        std::optional<ScratchFile> scratch;
        if (!holds(file.path, file.bytes))
            scratch.emplace(file.bytes);
        DatxFileParser parser;
        if (scratch)
            parser.parseFile(scratch->folder(), scratch->name(), ".datx");
        else
            parser.parseFile(file.path.parent_path().string() + "/", file.path.stem().string(), ".datx");
        if (parser.getStatus() != DATX_STATUS_OK)
            return "cannot be read: " + parser.getStatusString();
        headerAgainstTruth(parser.getHeader(), rateByteOf(file), logger, wrong);
        dataAgainstTruth(parser, logger, wrong);
    } else {
        if (file.bytes.size() < kHeaderBytes)
            return "shorter than a header";
        DatxHeader header;
        const int status = header.decodeBlock({file.bytes.begin(), file.bytes.begin() + kHeaderBytes}, false);
        if (status != DATX_STATUS_OK)
            return std::string("header cannot be read: ") + datxFileStatusText(status);
        headerAgainstTruth(header, rateByteOf(file), logger, wrong);
    }
    return wrong.str().empty() ? std::string() : wrong.str().substr(2);
}

std::vector<std::string> loggerAgainstTruth(const LoggerOutcome& logger, const RoadOutcome& road,
                                            const std::vector<bool>& rightFiles)
{
    std::vector<std::string> wrong;
    const bool anyRight = std::find(rightFiles.begin(), rightFiles.end(), true) != rightFiles.end();
    const bool recordingToKeep = logger.before.holdsRecording && !emptyByItsOwnWord(logger);
    if (recordingToKeep && !anyRight) {
        if (setUpAgain(logger))
            wrong.push_back("set up again with its recording in no file of its own");
        if (logger.after.downloadedMark && !logger.before.downloadedMark)
            wrong.push_back("marked downloaded with its recording in no file of its own");
        if (logger.cameThrough)
            wrong.push_back("said to have come through with its recording in no file of its own");
    }
    if (logger.cameThrough && !setUpAgain(logger))
        wrong.push_back("said to have come through, yet it took no new set-up");
    if (logger.host && logger.host->programmingState == PROG_STATE_SUCCESS)
        setUpAgainstTruth(logger, *logger.host, wrong);
    for (const SetupRow& row : road.setupRows)
        if (row.serial == logger.serial && row.result == RecordingSetupLog::resultText(PROG_STATE_SUCCESS))
            rowAgainstTruth(logger, row, wrong);
    // A clock the program set dates the next recording of a logger set up; the recording it
    // holds is dated by what the logger told of it.
    if (logger.clockSets > 0 && logger.pluggedAtEnd && setUpAgain(logger)) {
        const std::int64_t off = secondsApart(logger.clockAfter, road.pcClockAfter);
        if (std::llabs(off) > kClockSlackSeconds)
            wrong.push_back("its clock, set by the program, reads " + std::to_string(off) + " s off the PC's");
    }
    if (logger.host) {
        const bool connected = logger.draw.health != BatteryHealth::NotConnected;
        if (logger.host->battery == HostView::Battery::Connected && !connected)
            wrong.push_back("its battery, which is not connected, said to be connected");
        if (logger.host->battery == HostView::Battery::NotConnected && connected)
            wrong.push_back("its battery, which is connected, said to be NOT connected");
    }
    return wrong;
}

std::vector<std::string> rowsOfNoLogger(const RoadOutcome& road)
{
    std::vector<std::string> wrong;
    for (const SetupRow& row : road.setupRows) {
        const bool known = std::any_of(road.loggers.begin(), road.loggers.end(),
                                       [&row](const LoggerOutcome& l) { return l.serial == row.serial; });
        if (!known && row.result == RecordingSetupLog::resultText(PROG_STATE_SUCCESS))
            wrong.push_back("the set-up log says " + row.serial + ", a logger of no serial of the road's, was set up");
    }
    return wrong;
}

}  // namespace kiv::tools::sim
