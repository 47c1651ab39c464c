#include "tools/RoadTruth.h"
#include "tools/RoadJudge.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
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
// Of them, those the last-sector reply tells: start condition, seconds to the start and length.
constexpr std::size_t kStartHeldBytes = 7;
constexpr std::uint8_t kStartConditionBits = 0x7F;
constexpr int kMostRateTheReaderTakes = 80;
constexpr std::uint32_t kSamplesPerLedFlash = 64;
// The download log's result for a logger downloaded.
constexpr const char* kDownloadedResult = "SUCCESS";
// The stop reason of a recording that stopped without its stop information.
constexpr int kBadStopReason = 255;
// The first firmware of each family that keeps the downloaded mark.
constexpr int kFirstMicroFirmwareMarked = 430;
constexpr int kFirstMk4FirmwareMarked = 611;
constexpr int kFirstMk4PlusFirmwareMarked = 930;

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

// The set-up number a parameter block holds: a low byte erased holds none, and the first set-up
// is stored as 1, 0.
int setupNumberOf(const emulator::ParameterBlock::Bytes& block)
{
    const std::uint8_t high = block[kSetupNumberHigh], low = block[kSetupNumberLow];
    if (low == emulator::protocol::kErased)
        return 0;
    if (high == 1 && low == 0)
        return 1;
    return high * 256 + low;
}

// The 64-sample blocks of so many samples, half a block rounded to the even, as a sector's record
// counts them: in single precision, so that beyond 2^24 samples the count is that of the nearest
// number a float holds.
std::uint32_t blocksOf(std::uint32_t samples)
{
    const float blocks = static_cast<float>(samples) / static_cast<float>(kSamplesPerLedFlash);
    const float whole = std::trunc(blocks);
    const float fraction = blocks - whole;
    constexpr float kHalf = 0.5f, kNearHalf = 0.0001f;
    if (std::fabs(fraction - kHalf) < kNearHalf) {
        const auto truncated = static_cast<std::uint32_t>(whole);
        return truncated % 2 == 0 ? truncated : truncated + 1;
    }
    return static_cast<std::uint32_t>(blocks + kHalf);
}

// The road a file was downloaded on: what the PC's clock read as it began and ended.
struct DownloadedBetween {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

// The header's facts against the logger's set-up and its recording.
void headerAgainstTruth(const DatxHeader& header, int rateByte, const LoggerOutcome& logger,
                        const DownloadedBetween& road, std::ostringstream& wrong)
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
    // A recording ends as long after its start as it recorded. A bad-stopped one tells no stop: the
    // program makes it from its LED flashes, which leave out the samples after the last whole one,
    // and a flash is 64 periods of the rate its parameter block names or, where the logger takes
    // its samples at a rate of its own (an MK4Plus that interleaves its magnetometer: 20 Hz), of
    // either: its file may end as much short of its samples' end.
    const std::uint32_t stop = logger.recordingStartSeconds + memory.durationSeconds();
    std::int64_t earlySlack = kClockSlackSeconds;
    std::int64_t lateSlack = kClockSlackSeconds;
    if (logger.badStopped) {
        const int rateByte = logger.recordedBlock[emulator::ParameterBlock::kRateOffset];
        const int slowest = rateByte == 0 ? recordedRate : std::min(rateByte, recordedRate);
        const auto flashSeconds = static_cast<std::int64_t>(std::ceil(static_cast<double>(kSamplesPerLedFlash)
                                                                      / std::max(slowest, 1)));
        earlySlack += flashSeconds + 1;
        ++lateSlack;
    }
    if (const std::int64_t off = secondsApart(secondsSince2004(header.stopDateTime), stop);
        off < -earlySlack || off > lateSlack)
        wrong << ", stop " << off << " s off the recording's";
    // Downloaded on its road, by the PC's clock.
    const std::uint32_t downloaded = secondsSince2004(header.downloadDateTime);
    if (secondsApart(downloaded, road.from) < -kClockSlackSeconds || secondsApart(downloaded, road.to) > kClockSlackSeconds)
        wrong << ", downloaded " << secondsApart(downloaded, road.from) << " s from the road's start, which took "
              << secondsApart(road.to, road.from) << " s";
    const int stopReason = logger.badStopped ? kBadStopReason : logger.draw.spec.stopReason;
    if (header.stopReason != stopReason)
        wrong << ", stop reason " << header.stopReason << " for " << stopReason;
    const int setupNumber = setupNumberOf(logger.recordedBlock);
    if (header.setupNumber != setupNumber)
        wrong << ", set-up number " << header.setupNumber << " for " << setupNumber;
}

// How a sector's samples are counted for its record's block count: the bytes that hold samples,
// in groups of so many bytes, each a sample, but a run (its leading bytes zero) which counts as
// many as its last byte says. The groups the logger left unwritten at a recording's end count
// one each as well, as do the magnetometer's groups between 8-bit samples.
struct SampleGroups {
    std::size_t bytes = 252;
    std::size_t group = 3;
    std::size_t zeros = 2;
};

SampleGroups sampleGroupsOf(const emulator::SectorFormat& format)
{
    // A 10-bit MK4Plus that interleaves its magnetometer pairs each sample's group with one of
    // the magnetometer's, and the pair counts once.
    const std::size_t group =
        format.interleavedMagnetometer && format.bytesPerSample == 4 ? 2 * format.bytesPerSample : format.bytesPerSample;
    return {format.payloadBytes, group, format.bytesPerSample - 1};
}

std::uint32_t samplesCounted(const emulator::RecordingMemory::Sector& sector, const SampleGroups& groups)
{
    std::uint32_t samples = 0;
    for (std::size_t at = 0; at + groups.group <= groups.bytes; at += groups.group) {
        const bool run = std::all_of(sector.begin() + static_cast<std::ptrdiff_t>(at),
                                     sector.begin() + static_cast<std::ptrdiff_t>(at + groups.zeros),
                                     [](std::uint8_t b) { return b == 0; });
        samples += run ? sector[at + groups.zeros] : 1;
    }
    return samples;
}

// Each sector's record against what the logger wrote into the sector: its counters, battery,
// temperature and magnetometer.
void recordsAgainstTruth(const DatxSensorData& records, const LoggerOutcome& logger, std::ostringstream& wrong)
{
    const emulator::RecordingMemory& memory = *logger.memory;
    const SampleGroups groups = sampleGroupsOf(memory.format());
    std::uint32_t counted = 0;
    const emulator::SectorFormat& format = memory.format();
    const std::uint32_t sectors = memory.sectorCount();
    if (records.ledFlashCounter.size() < sectors || records.blockCount.size() < sectors ||
        records.batteryValue.size() < sectors) {
        wrong << ", " << records.ledFlashCounter.size() << " sector records for " << sectors;
        return;
    }
    const bool temperature =
        format.alternatingBatteryTemperature || format.temperature != emulator::SectorFormat::Temperature::None;
    if (temperature && records.temperatureValue.size() < sectors) {
        wrong << ", " << records.temperatureValue.size() << " temperatures for " << sectors << " sectors";
        return;
    }
    if (format.magnetometerAndBarometer && records.magnetometer.size() < sectors) {
        wrong << ", " << records.magnetometer.size() << " magnetometer readings for " << sectors << " sectors";
        return;
    }
    std::uint16_t heldTemperature = 0;
    for (std::uint32_t n = 0; n < sectors; ++n) {
        const emulator::SectorSensors truth = memory.sensors(n);
        std::ostringstream other;
        if (records.ledFlashCounter[n] != truth.ledFlashCounter)
            other << "LED-flash counter " << records.ledFlashCounter[n] << " for " << truth.ledFlashCounter;
        counted += samplesCounted(memory.sector(n), groups);
        if (other.str().empty() && records.blockCount[n] != blocksOf(counted))
            other << "block count " << records.blockCount[n] << " for " << blocksOf(counted);
        const std::uint16_t battery = format.alternatingBatteryTemperature ? memory.sensors(n - n % 2).battery
                                                                           : truth.battery;
        if (other.str().empty() && records.batteryValue[n] != battery)
            other << "battery " << records.batteryValue[n] << " for " << battery;
        if (format.alternatingBatteryTemperature && n % 2 == 1)
            heldTemperature = truth.temperatureByte;
        else if (!format.alternatingBatteryTemperature)
            heldTemperature = truth.temperature;
        if (other.str().empty() && temperature && records.temperatureValue[n] != heldTemperature)
            other << "temperature " << records.temperatureValue[n] << " for " << heldTemperature;
        if (other.str().empty() && format.magnetometerAndBarometer) {
            const std::array<std::int32_t, 3> mag{truth.magX, truth.magY, truth.magZ};
            if (records.magnetometer[n] != mag)
                other << "magnetometer " << records.magnetometer[n][0] << " " << records.magnetometer[n][1] << " "
                      << records.magnetometer[n][2] << " for " << mag[0] << " " << mag[1] << " " << mag[2];
        }
        if (!other.str().empty()) {
            wrong << ", sector " << n << "'s " << other.str();
            return;
        }
    }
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
    recordsAgainstTruth(parser.getSensorData(), logger, wrong);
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
    if (!setUpAgain(logger) && !unconfirmedAndUntold(logger)) {
        std::string said = "said to be set up, yet it took no new set-up";
        if (host.setUpUnconfirmed) {
            said = "said to be set up, though it could not be confirmed, yet it took no commit, which shows on it:";
            for (const std::string& shows : whatACommitShows(logger))
                said += " " + shows + ";";
            said.pop_back();
        }
        wrong.push_back(said);
        return;
    }
    // A logger that counts its set-ups at the commit counts every commit it took (a start sent
    // again where nothing read back showed the first one taken is committed again); one that
    // counts the blocks written, or nothing, counts its own way.
    const emulator::LoggerVariant& variant = logger.draw.variant;
    const int setUps = static_cast<std::uint16_t>(after.setupNumber - logger.before.setupNumber);
    if (variant.setUpCount == emulator::LoggerVariant::SetUpCount::AtCommit &&
        setUps != static_cast<int>(logger.commits.size()))
        wrong.push_back("its set-up number moved by " + std::to_string(setUps) + " for the " +
                        std::to_string(logger.commits.size()) + " commit(s) it took");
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
    if (!setUpAgain(logger) && !unconfirmedAndUntold(logger))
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

// "25/3/2019 4:5:6", as the download log writes a time, in seconds since 2004; none when it
// is not one.
std::optional<std::uint32_t> rowSeconds(const std::string& text)
{
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char a = 0, b = 0, c = 0, d = 0;
    std::istringstream in(text);
    if (!(in >> day >> a >> month >> b >> year >> hour >> c >> minute >> d >> second) || a != '/' || b != '/' ||
        c != ':' || d != ':')
        return std::nullopt;
    const DateTime time(year, month, day, hour, minute, second);
    if (!time.isValidCalendarTime())
        return std::nullopt;
    return secondsSince2004(time);
}

// The rows of the download log for the logger against what the road did: a row that says it
// was downloaded names a file of its that holds its recording, and tells that file's size and
// the recording's start and sectors; a logger the program says was downloaded has such a row.
void downloadRowsAgainstTruth(const LoggerOutcome& logger, const RoadOutcome& road, const std::vector<bool>& rightFiles,
                              std::vector<std::string>& wrong)
{
    bool rowSaysDownloaded = false;
    for (const DownloadRow& row : road.downloadRows) {
        if (row.serial != logger.serial || row.result != kDownloadedResult)
            continue;
        rowSaysDownloaded = true;
        std::ostringstream out;
        const auto file = std::find_if(logger.files.begin(), logger.files.end(),
                                       [&row](const SavedFile& f) { return f.name + ".datx" == row.fileName; });
        if (file == logger.files.end()) {
            out << ", file \"" << row.fileName << "\", which it has not";
        } else {
            if (!rightFiles.at(static_cast<std::size_t>(file - logger.files.begin())))
                out << ", file \"" << row.fileName << "\", which is not its recording";
            if (row.fileSize != DownloadLog::fileSizeText(static_cast<std::uint32_t>(file->bytes.size())))
                out << ", " << row.fileSize << " for a file of " << file->bytes.size() << " bytes";
        }
        if (row.startSector != "0" || row.stopSector != std::to_string(logger.memory->stopSector()))
            out << ", sectors " << row.startSector << "-" << row.stopSector << " for 0-" << logger.memory->stopSector();
        const std::optional<std::uint32_t> start = rowSeconds(row.startTime);
        if (!start || std::llabs(secondsApart(*start, logger.recordingStartSeconds)) > kClockSlackSeconds)
            out << ", start \"" << row.startTime << "\" "
                << (start ? std::to_string(secondsApart(*start, logger.recordingStartSeconds)) + " s off the recording's"
                          : std::string("that is no time"));
        if (!out.str().empty())
            wrong.push_back("the download log says it was downloaded" + out.str());
    }
    if (!rowSaysDownloaded && logger.host && logger.host->downloadState == DL_STATE_SUCCESSFUL)
        wrong.push_back("downloaded, yet no row of the download log says so");
}

// Whether a copy an earlier road filed or sent holds the logger's recording, as a file downloaded
// on that road would.
bool holdsItSince(const EarlierCopy& copy, const LoggerOutcome& logger);

// Whether `copy` holds the logger's recording: the bytes of a file of its found right, or read
// back as a file is.
bool holdsItsRecording(const SavedFile& copy, const LoggerOutcome& logger, const std::vector<bool>& rightFiles)
{
    for (std::size_t i = 0; i < logger.files.size(); ++i)
        if (logger.files[i].bytes == copy.bytes)
            return rightFiles.at(i);
    return logger.memory && fileAgainstTruth(copy, logger).empty();
}

// What the cloud took against the truth: every copy of the logger's holds its recording, and a
// logger set up again has its recording in the cloud (a copy taken on this road or before).
void cloudAgainstTruth(const LoggerOutcome& logger, const RoadOutcome& road, const std::vector<bool>& rightFiles,
                       bool recordingToKeep, std::vector<std::string>& wrong)
{
    bool held = false;
    for (const auto& [serial, copy] : road.cloud) {
        if (serial != logger.serial)
            continue;
        if (holdsItsRecording(copy, logger, rightFiles)) {
            held = true;
            continue;
        }
        const std::string error = logger.memory ? fileAgainstTruth(copy, logger) : std::string("it holds no recording");
        wrong.push_back("the cloud holds \"" + printable(copy.name) + "\", which is not its recording: " + error);
    }
    for (const EarlierCopy& copy : logger.cloudBefore)
        held = held || holdsItSince(copy, logger);
    if (recordingToKeep && setUpAgain(logger) && !held)
        wrong.push_back("set up again before the cloud holds its recording");
}

}  // namespace

bool readingsMayTellNotConnected(const LoggerDraw& logger)
{
    constexpr int kReadings = 20;
    const int highest = logger.battery + logger.batteryWander;
    const bool meanMayBeHigh = highest * (kReadings - 1) / kReadings > 160;
    const bool spreadMayBeWide = 2 * logger.batteryWander > 5;
    return meanMayBeHigh && spreadMayBeWide;
}

std::uint32_t samplesCountedIn(const emulator::RecordingMemory::Sector& sector, const emulator::SectorFormat& format)
{
    return samplesCounted(sector, sampleGroupsOf(format));
}

bool setUpAgain(const LoggerOutcome& logger)
{
    return !logger.commits.empty() || (logger.before.holdsRecording && !logger.after.holdsRecording);
}

bool setUpToTheEnd(const LoggerOutcome& logger) { return !logger.commits.empty(); }

std::vector<std::string> whatACommitShows(const LoggerOutcome& logger)
{
    const emulator::LoggerVariant& variant = logger.draw.variant;
    std::vector<std::string> shows;
    if (variant.setUpCount == emulator::LoggerVariant::SetUpCount::AtCommit)
        shows.emplace_back("it counts its set-ups at the commit");
    if (variant.setUpClearsLastSector && logger.before.holdsRecording && !emptyByItsOwnWord(logger))
        shows.emplace_back("it forgets the offsets of the recording it told as the commit comes");
    const bool startHeld = logger.host &&
        std::equal(logger.before.startBlock.begin(), logger.before.startBlock.begin() + kStartHeldBytes,
                   logger.host->startBlock.begin());
    if (!variant.startShownOnceWritten && !startHeld)
        shows.emplace_back("it shows the start it is sent only once the commit comes");
    return shows;
}

bool unconfirmedAndUntold(const LoggerOutcome& logger)
{
    return logger.commits.empty() && !setUpAgain(logger) && logger.host &&
        logger.host->programmingState == PROG_STATE_SUCCESS && logger.host->setUpUnconfirmed &&
        whatACommitShows(logger).empty();
}

bool emptyByItsOwnWord(const LoggerOutcome& logger) { return logger.badStopped && logger.sectors <= 1; }

namespace {

std::string againstTruth(const SavedFile& file, const LoggerOutcome& logger, bool samples, const DownloadedBetween& road)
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
        headerAgainstTruth(parser.getHeader(), rateByteOf(file), logger, road, wrong);
        dataAgainstTruth(parser, logger, wrong);
    } else {
        if (file.bytes.size() < kHeaderBytes)
            return "shorter than a header";
        DatxHeader header;
        const int status = header.decodeBlock({file.bytes.begin(), file.bytes.begin() + kHeaderBytes}, false);
        if (status != DATX_STATUS_OK)
            return std::string("header cannot be read: ") + datxFileStatusText(status);
        headerAgainstTruth(header, rateByteOf(file), logger, road, wrong);
    }
    return wrong.str().empty() ? std::string() : wrong.str().substr(2);
}

bool holdsItSince(const EarlierCopy& copy, const LoggerOutcome& logger)
{
    return logger.memory && againstTruth(copy.file, logger, true, {copy.pcClockBefore, copy.pcClockAfter}).empty();
}

}  // namespace

std::string fileAgainstTruth(const SavedFile& file, const LoggerOutcome& logger, bool samples)
{
    return againstTruth(file, logger, samples, {logger.pcClockBefore, logger.pcClockAfter});
}

bool filedBefore(const LoggerOutcome& logger)
{
    return std::any_of(logger.filedBefore.begin(), logger.filedBefore.end(),
                       [&logger](const EarlierCopy& copy) { return holdsItSince(copy, logger); });
}

bool unvouchedHere(const LoggerOutcome& logger)
{
    if (!logger.before.holdsRecording || !logger.before.downloadedMark || !logger.memory)
        return false;
    if (!logger.notedHere)
        return true;
    // A note names a recording by what no set-up changes: when it started, by the logger's clock,
    // and its sectors.
    const KnownRecordings::Identity& noted = *logger.notedHere;
    const auto start = static_cast<std::uint32_t>((std::uint64_t{noted.timeBaseSeconds} + noted.startOffsetSeconds) %
                                                  emulator::protocol::kClockPeriodSeconds);
    return start != logger.recordingStartSeconds || noted.startSector != 0 ||
        noted.stopSector != logger.memory->stopSector();
}

bool firmwareKnowsTheMark(const LoggerDraw& logger)
{
    switch (logger.family) {
    case emulator::LoggerFamily::Micro: return logger.firmware >= kFirstMicroFirmwareMarked;
    case emulator::LoggerFamily::MK4: return logger.firmware >= kFirstMk4FirmwareMarked;
    case emulator::LoggerFamily::MK4Plus: return logger.firmware >= kFirstMk4PlusFirmwareMarked;
    // No road draws the other families.
    case emulator::LoggerFamily::mK3:
    case emulator::LoggerFamily::LapTAC:
    case emulator::LoggerFamily::ROQ: return false;
    }
    return false;
}

bool readByTheBlockOfASetUpElsewhere(const SavedFile& file, const LoggerOutcome& logger)
{
    if (!logger.blockOfASetUpElsewhere || firmwareKnowsTheMark(logger.draw) || !logger.memory ||
        logger.parametersBefore == logger.draw.parameters || file.bytes.size() < kHeaderBytes)
        return false;
    DatxHeader header;
    if (header.decodeBlock({file.bytes.begin(), file.bytes.begin() + kHeaderBytes}, false) != DATX_STATUS_OK)
        return false;
    const emulator::RecordingParameters& held = logger.parametersBefore;
    return header.getSerialNumberString() == logger.serial && header.startSector == 0 &&
        header.stopSector == logger.memory->stopSector() && header.sampleRate == held.rateHz &&
        header.bitResolution == held.bits && header.rangeCode == held.rangeCode;
}

std::vector<std::string> loggerAgainstTruth(const LoggerOutcome& logger, const RoadOutcome& road,
                                            const std::vector<bool>& rightFiles)
{
    std::vector<std::string> wrong;
    const bool anyRight = std::find(rightFiles.begin(), rightFiles.end(), true) != rightFiles.end();
    const bool recordingToKeep = logger.before.holdsRecording && !emptyByItsOwnWord(logger);
    // A recording an earlier road filed whole, on whichever computer, is kept there.
    if (recordingToKeep && !anyRight && !filedBefore(logger)) {
        if (setUpAgain(logger))
            wrong.push_back("set up again with its recording in no file of its own");
        if (logger.after.downloadedMark && !logger.before.downloadedMark)
            wrong.push_back("marked downloaded with its recording in no file of its own");
        if (logger.cameThrough)
            wrong.push_back("said to have come through with its recording in no file of its own");
    }
    if (logger.cameThrough && !setUpAgain(logger) && !unconfirmedAndUntold(logger))
        wrong.push_back("said to have come through, yet it took no new set-up");
    if (logger.host && logger.host->programmingState == PROG_STATE_SUCCESS)
        setUpAgainstTruth(logger, *logger.host, wrong);
    for (const SetupRow& row : road.setupRows)
        if (row.serial == logger.serial && row.result == RecordingSetupLog::resultText(PROG_STATE_SUCCESS))
            rowAgainstTruth(logger, row, wrong);
    // The clock dates the next recording of a logger set up: one said to be set up was sent the
    // PC's time. (The recording it holds is dated by what the logger told of it.) A logger's
    // clock stops while it is out: one pulled out is held to what was sent alone.
    const bool saidSetUp = logger.cameThrough || (logger.host && logger.host->programmingState == PROG_STATE_SUCCESS);
    if (saidSetUp && setUpAgain(logger) && logger.clockSets == 0)
        wrong.push_back("said to be set up, yet no clock value was sent to it");
    if ((logger.clockSets > 0 || saidSetUp) && logger.pluggedAtEnd && setUpAgain(logger)) {
        const std::int64_t off = secondsApart(logger.clockAfter, road.pcClockAfter);
        if (std::llabs(off) > kClockSlackSeconds)
            wrong.push_back("its clock, set up by the program, reads " + std::to_string(off) + " s off the PC's");
    }
    downloadRowsAgainstTruth(logger, road, rightFiles, wrong);
    cloudAgainstTruth(logger, road, rightFiles, recordingToKeep, wrong);
    // A logger that was recording is told its serial again: its own (unless the line garbled
    // what the program wrote).
    if (!logger.hostBytesGarbled && logger.after.serialWriteBack &&
        logger.after.serialWriteBack != logger.before.serialWriteBack &&
        *logger.after.serialWriteBack != logger.serialWriteBack)
        wrong.push_back("serial digits " + hexBytes(logger.after.serialWriteBack->data(), 5) +
                        " written back to it, where it carries " + hexBytes(logger.serialWriteBack.data(), 5));
    if (logger.host) {
        const bool connected = logger.draw.health != BatteryHealth::NotConnected;
        if (logger.host->battery == HostView::Battery::Connected && !connected)
            wrong.push_back("its battery, which is not connected, said to be connected");
        if (logger.host->battery == HostView::Battery::NotConnected && connected && !readingsMayTellNotConnected(logger.draw))
            wrong.push_back("its battery, which is connected, said to be NOT connected");
        // A request the line garbled into another command is answered by that command's reply,
        // which no rule can tell from a battery reading.
        const bool judged = !logger.hostBytesGarbled && (logger.host->battery == HostView::Battery::Connected ||
                                                         logger.host->battery == HostView::Battery::NotConnected);
        // The last reading takes no part in the verdict.
        const std::vector<std::uint8_t>& readings = logger.host->batteryReadings;
        const std::size_t judgedOn = judged && !readings.empty() ? readings.size() - 1 : 0;
        for (const std::uint8_t reading : std::span(readings).first(judgedOn)) {
            if (!logger.batteryValuesSent.test(reading)) {
                wrong.push_back("its battery judged on a reading of " + std::to_string(reading) +
                                " that neither a reply of it nor noise on its line carried");
                break;
            }
        }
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
    for (const DownloadRow& row : road.downloadRows) {
        const bool known = std::any_of(road.loggers.begin(), road.loggers.end(),
                                       [&row](const LoggerOutcome& l) { return l.serial == row.serial; });
        if (!known && row.result == kDownloadedResult)
            wrong.push_back("the download log says " + row.serial + ", a logger of no serial of the road's, was downloaded");
    }
    return wrong;
}

}  // namespace kiv::tools::sim
