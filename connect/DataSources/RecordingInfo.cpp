#include "connect/DataSources/RecordingInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <span>
#include <sstream>

#include "base/Log.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "core/parse/LoggerFeature.h"
#include "core/parse/LoggerModels.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {

// The battery record at the end of a sector: LED-flash counter (24 bits) and battery byte.
constexpr std::size_t kCounterOffset = 252;
constexpr std::size_t kBatteryOffset = 255;

constexpr float kBlocksPerSample = 1.0f / RecordingInfo::kSamplesPerFlash;
// The counter has 24 bits: it runs on past its largest value to 0.
constexpr std::uint32_t kCounterMask = 0xFFFFFF;

constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kRoundUpFromSecond = 30;

// Rounds a time to the nearest minute the way file names show it. A date the calendar
// cannot take (from a damaged logger reply) is shown as it is.
DateTime roundedToMinute(const DateTime& time)
{
    DateTime rounded = time;
    if (rounded.second >= kRoundUpFromSecond) {
        try {
            rounded.addSeconds(kSecondsPerMinute - rounded.second);
        } catch (const std::exception&) {
            return time;
        }
    }
    return rounded;
}

void appendDate(std::ostringstream& out, const DateTime& start)
{
    out << start.day;
    if (start.month >= 1 && start.month <= 12)
        out << kMonthNames[start.month - 1];
    else
        out << "M" << start.month;
    out << start.year % 100 << " ";
}

void appendTimeOfDay(std::ostringstream& out, const DateTime& start)
{
    const bool pm = start.hour >= 12;
    int hour = pm ? start.hour - 12 : start.hour;
    if (hour == 0)
        hour = 12;
    out << hour << "-" << (start.minute < 10 ? "0" : "") << start.minute << (pm ? "pm" : "am");
}

void appendDuration(std::ostringstream& out, std::int64_t seconds)
{
    if (seconds < 0) {
        out << " for INVALID_DURATION";
        return;
    }
    const std::int64_t days = seconds / kSecondsPerDay;
    const std::int64_t hours = (seconds - days * kSecondsPerDay) / kSecondsPerHour;
    const std::int64_t minutes =
        (seconds - days * kSecondsPerDay - hours * kSecondsPerHour) / kSecondsPerMinute;
    out << " for ";
    if (days > 0)
        out << days << "d";
    if (hours > 0)
        out << (days > 0 ? " " : "") << hours << "h";
    if ((days == 0 && hours == 0) || minutes > 0) {
        if (seconds >= 1 && seconds < kSecondsPerMinute)
            out << seconds << "s";
        else
            out << (days > 0 || hours > 0 ? " " : "") << minutes << "m";
    }
}

bool isUnsafeFileNameChar(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':';
}
}  // namespace

RecordingInfo::RecordingInfo() = default;

RecordingInfo::~RecordingInfo()
{
    clear();
}

void RecordingInfo::storeSector(unsigned recording, Sector sector)
{
    const std::size_t bytesBefore = getRecording(recording).getDataSection().rawData.size();
    const SectorSamples samples = decodeSector(recording, sector);
    keepSectorEnd(recording, sector, getRecording(recording).getDataSection().rawData.size() - bytesBefore);
    addSectorRecord(recording, sector);
    const bool erased = std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == kErasedByte; });
    followCounter(recording, samples, erased);
}

std::optional<RecordingInfo::FlashRate> RecordingInfo::flashRate() const
{
    return FlashRate{1, kSamplesPerFlash};
}

bool RecordingInfo::ownsStreamSector(unsigned, std::uint32_t) const
{
    return true;
}

double RecordingInfo::leastCountedShare(unsigned recording) const
{
    constexpr double kRunsOfTwoCountedOnce = 0.5;
    return getHeader(recording).hasFeature(LoggerFeature::ExactRunCount) ? 1.0 : kRunsOfTwoCountedOnce;
}

bool RecordingInfo::rateCountsTheSamples(unsigned) const
{
    return true;
}

std::uint32_t RecordingInfo::mostCountedPerSample(unsigned) const
{
    return 1;
}

std::optional<int> RecordingInfo::ownSampleRate(unsigned) const
{
    return std::nullopt;
}

RecordingInfo::FlashPeriods RecordingInfo::flashPeriodsPerSample(unsigned recording) const
{
    const std::optional<int> own = ownSampleRate(recording);
    const int named = getHeader(recording).sampleRate;
    if (!own || *own <= 0 || named <= 0)
        return {};
    const double periods = static_cast<double>(named) / static_cast<double>(*own);
    return {std::min(1.0, periods), std::max(1.0, periods)};
}

bool RecordingInfo::fallsBehindTheSamples(unsigned recording, const CounterRun& run, std::uint32_t counter) const
{
    // The logger's counter is the flashes of every sample it has written since the recording
    // began, one every 64: a sector of N samples moves it by about N / 64. The samples the
    // stream decodes to from the recording's first up to the end of this sector say how far it
    // has come at the least, to the flash: a counter short of that stood still where the samples
    // say it moved (a byte late, a counter below 256 reads as its top two bytes, 0).
    const std::optional<FlashRate> rate = flashRate();
    if (!rate)
        return false;
    const double periods = static_cast<double>(run.samplesWritten) * flashPeriodsPerSample(recording).least;
    const auto due = static_cast<std::uint64_t>(periods * static_cast<double>(rate->flashes)
                                                / static_cast<double>(rate->samples * mostCountedPerSample(recording)));
    // Taken round the 24 bits, as the counter runs; a counter far ahead is the other rule's.
    const std::uint32_t shortBy = (static_cast<std::uint32_t>(due & kCounterMask) - counter) & kCounterMask;
    return shortBy != 0 && shortBy <= kCounterMask / 2;
}

void RecordingInfo::followCounter(unsigned recording, const SectorSamples& sectorSamples, bool erased)
{
    if (counterRuns_.size() <= recording)
        counterRuns_.resize(recording + 1);
    CounterRun& run = counterRuns_[recording];
    const std::uint32_t sector = run.sectors++;
    if (!ownsStreamSector(recording, sector))
        return;
    if (erased && !run.firstErased)
        run.firstErased = sector;
    if (run.outOfLine)
        return;
    const std::optional<FlashRate> rate = flashRate();
    if (!rate)
        return;
    // At the most: every run marker may stand for one sample more, and the logger may count
    // one flash more while it closes the sector.
    const std::uint64_t mostSamples = std::uint64_t{sectorSamples.samples} + sectorSamples.runs;
    const double mostPeriods = static_cast<double>(mostSamples) * flashPeriodsPerSample(recording).most;
    run.flashesAllowed += static_cast<std::uint64_t>(
        std::ceil(mostPeriods * static_cast<double>(rate->flashes) / static_cast<double>(rate->samples))) + 1;
    run.samplesWritten += sectorSamples.samples - sectorSamples.noSamples;
    run.samplesTaken += sectorSamples.taken.value_or(sectorSamples.samples - sectorSamples.noSamples);
    const std::uint32_t counter = getRecording(recording).getSensorData().ledFlashCounter.back();
    // An erased counter (a sector the logger did not close) says nothing; the samples it
    // holds count towards the next counter.
    if (counter == DatxSensorData::kNoCounter)
        return;
    // Taken round the 24 bits, a counter that went back is as far ahead as no sector can reach.
    const std::uint32_t step = (counter - run.lastCounter) & kCounterMask;
    if (step > run.flashesAllowed || fallsBehindTheSamples(recording, run, counter)) {
        run.outOfLine = sector;
        return;
    }
    run.started = true;
    run.lastCounter = counter;
    run.lastCounterSector = sector;
    run.takenByLastCounter = run.samplesTaken;
    run.flashesAllowed = 0;
}

std::optional<RecordingInfo::Disagreement> RecordingInfo::accountsDisagree(unsigned recording) const
{
    std::optional<Disagreement> disagreement = lengthsDisagree(recording);
    if (!disagreement || recording >= reads_.size())
        return disagreement;
    // Memory written after the stop sector says nothing of its own: a set-up need not empty the
    // memory, and an older recording may lie there. Against a recording whose accounts already
    // disagree, it tells where the logger may have gone on writing.
    if (writtenPastTheStop(recording)) {
        const std::uint32_t stop = getHeader(recording).stopSector;
        disagreement->accounts += ", and its sector " + std::to_string(stop + 1) + " after its stop sector " +
            std::to_string(stop) + " was written";
    }
    return disagreement;
}

void RecordingInfo::dateDerivedStopByTheStream(unsigned recording)
{
    DatxHeader& header = getHeader(recording);
    const std::optional<int> own = ownSampleRate(recording);
    if (!header.stopTimeDerived || !own || *own <= 0 || header.sampleRate <= 0 || *own == header.sampleRate
        || recording >= counterRuns_.size())
        return;
    const CounterRun& run = counterRuns_[recording];
    if (!run.started || run.outOfLine)
        return;
    // The last counter against the samples taken up to it: a flash for every 64 of them, or for
    // every 64 periods of the rate the header names. The counter may be a flash or two off as the
    // logger closes a sector, and the two clocks may run a little apart. Where the two readings
    // come that close (few samples, or a rate near the samples' own), or the counter is near
    // neither, the stream cannot tell, and the flashes count periods of the rate the header names.
    constexpr double kFlashesOff = 2;
    constexpr double kClockShare = 0.01;
    const auto margin = [](double flashes) { return kFlashesOff + kClockShare * flashes; };
    const double bySamples = static_cast<double>(run.takenByLastCounter) / static_cast<double>(kSamplesPerFlash);
    const double byRate = bySamples * static_cast<double>(header.sampleRate) / static_cast<double>(*own);
    if (std::abs(bySamples - byRate) <= margin(bySamples) + margin(byRate))
        return;
    // Taken round the 24 bits, as the counter runs.
    const auto due = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(bySamples)) & kCounterMask);
    const std::uint32_t ahead = (run.lastCounter - due) & kCounterMask;
    const std::uint32_t apart = std::min(ahead, (kCounterMask + 1 - ahead) & kCounterMask);
    if (static_cast<double>(apart) > margin(bySamples))
        return;
    header.setStopTimeFromLedFlashes(*own);
    KIVLOG(INFO) << "Its LED flashes count its samples, at " << *own << " Hz: the stop made from them is "
                 << getRecordingDurationSeconds(recording) << " s after its start";
}

std::optional<RecordingInfo::Disagreement> RecordingInfo::lengthsDisagree(unsigned recording) const
{
    const DatxHeader& header = getHeader(recording);
    const CounterRun run = recording < counterRuns_.size() ? counterRuns_[recording] : CounterRun{};
    std::ostringstream what;
    // A sector the logger never wrote lies past the recording: the stop sector says more than
    // the logger wrote.
    if (run.firstErased) {
        what << "its stop sector " << header.stopSector << " against its stream, whose sector "
             << header.startSector + *run.firstErased << " was never written";
        return Disagreement{false, what.str()};
    }
    const std::optional<FlashRate> rate = flashRate();
    const std::uint32_t flashes = header.ledFlashCount & kCounterMask;
    if (!rate || !tellsLedFlashCount() || flashes == DatxSensorData::kNoCounter)
        return std::nullopt;
    // The flash count is the counter that closes the recording: it follows the stream's last
    // counter as that sector's successor would.
    constexpr std::uint32_t kFlashesLate = 2;
    if (run.started) {
        const std::uint32_t ahead = (flashes - run.lastCounter) & kCounterMask;
        const std::uint32_t behind = (run.lastCounter - flashes) & kCounterMask;
        if (ahead > run.flashesAllowed + kFlashesLate && behind > kFlashesLate) {
            what << "its stop sector " << header.stopSector << ", whose stream's last counter is " << run.lastCounter
                 << " (sector " << header.startSector + run.lastCounterSector << "), against its LED-flash count "
                 << flashes;
            return Disagreement{true, what.str()};
        }
    }
    const auto inBand = [](std::uint32_t value, double low, double high) {
        // Taken round the 24 bits, as the count itself runs.
        const auto from = static_cast<std::uint32_t>(static_cast<std::uint64_t>(low) & kCounterMask);
        return ((value - from) & kCounterMask) <= static_cast<std::uint64_t>(high - low);
    };
    // The flashes the decoded samples stand for at the most: the count may not go beyond them.
    constexpr double kFlashesSlack = 4;
    const double decoded = static_cast<double>(sampleCounts.at(recording));
    const double counted = decoded * flashPeriodsPerSample(recording).most * static_cast<double>(rate->flashes)
        / static_cast<double>(rate->samples);
    if (!inBand(flashes, 0, std::ceil(counted / leastCountedShare(recording) + kFlashesSlack))) {
        what << "its LED-flash count " << flashes << " against the " << sampleCounts.at(recording)
             << " samples its stream decodes to";
        return Disagreement{true, what.str()};
    }
    // The times are the logger's clock at start and stop; the sample rate may run a little off
    // that clock. A stop time made from the flash count says nothing of its own.
    constexpr double kClockSeconds = 2;
    constexpr double kClockShare = 0.01;
    if (header.stopTimeDerived || header.sampleRate <= 0 || !rateCountsTheSamples(recording))
        return std::nullopt;
    const double byClock = static_cast<double>(header.sampleCount) * static_cast<double>(rate->flashes)
        / static_cast<double>(rate->samples);
    const double slack = kClockSeconds * header.sampleRate * static_cast<double>(rate->flashes)
            / static_cast<double>(rate->samples)
        + kFlashesLate + kClockShare * byClock;
    if (!inBand(flashes, std::max(0.0, std::floor(byClock - slack)), std::ceil(byClock + slack))) {
        what << "its start and stop times, " << header.sampleCount << " samples at " << header.sampleRate
             << " Hz, against its LED-flash count " << flashes;
        return Disagreement{false, what.str()};
    }
    return std::nullopt;
}

std::optional<std::uint32_t> RecordingInfo::sectorPastTheStop(unsigned recording) const
{
    if (!readsPastTheStop())
        return std::nullopt;
    // How far a logger's memory goes is not known: only sectors that every logger's memory holds
    // are asked for. A sector past the end of a smaller memory may read as another of its sectors.
    const DatxHeader& header = getHeader(recording);
    if (header.stopSector >= kLargestSectorEveryMemoryHolds)
        return std::nullopt;
    return header.stopSector + 1;
}

void RecordingInfo::storeSectorPastTheStop(unsigned recording, Sector sector)
{
    readsOf(recording).pastTheStop.assign(sector.begin(), sector.end());
}

bool RecordingInfo::writtenPastTheStop(unsigned recording) const
{
    if (recording >= reads_.size())
        return false;
    const std::vector<std::uint8_t>& past = reads_[recording].pastTheStop;
    return !past.empty() && !std::ranges::all_of(past, [](std::uint8_t b) { return b == kErasedByte; });
}

void RecordingInfo::startDownload(unsigned recording)
{
    restartRead(recording);
    readsOf(recording).kept.clear();
    readsOf(recording).pastTheStop.clear();
}

void RecordingInfo::restartRead(unsigned recording)
{
    DatxFileParser& entry = getRecording(recording);
    entry.getDataSection().clearData();
    entry.getSensorData().reset();
    entry.getSensorData().sampleRate = static_cast<std::uint32_t>(entry.getHeader().sampleRate);
    sampleCounts.at(recording) = 0;
    if (counterRuns_.size() <= recording)
        counterRuns_.resize(recording + 1);
    counterRuns_[recording] = CounterRun{};
    Reads& reads = readsOf(recording);
    reads.sectorEnds.clear();
    reads.sectors = 0;
    reads.dataBytesPerSector = 0;
    reads.evenlySplit = true;
}

std::optional<std::uint32_t> RecordingInfo::firstSectorOutOfLine(unsigned recording) const
{
    return recording < counterRuns_.size() ? counterRuns_[recording].outOfLine : std::nullopt;
}

RecordingInfo::Reads& RecordingInfo::readsOf(unsigned recording)
{
    if (reads_.size() <= recording)
        reads_.resize(recording + 1);
    return reads_[recording];
}

void RecordingInfo::keepSectorEnd(unsigned recording, Sector sector, std::size_t dataBytes)
{
    Reads& reads = readsOf(recording);
    if (reads.sectors == 0)
        reads.dataBytesPerSector = dataBytes;
    else if (dataBytes != reads.dataBytesPerSector)
        reads.evenlySplit = false;
    ++reads.sectors;
    const std::size_t from = std::min(dataBytes, sector.size());
    reads.sectorEnds.insert(reads.sectorEnds.end(), sector.begin() + static_cast<std::ptrdiff_t>(from), sector.end());
}

std::optional<std::vector<std::uint8_t>> RecordingInfo::sectorsOfTheReadBeingMade(unsigned recording) const
{
    if (recording >= reads_.size())
        return std::nullopt;
    const Reads& reads = reads_[recording];
    const std::vector<std::uint8_t>& data = recordings.at(recording)->getDataSection().rawData;
    const std::size_t inData = reads.dataBytesPerSector;
    if (!reads.evenlySplit || inData > kSectorBytes || data.size() != std::size_t{reads.sectors} * inData
        || reads.sectorEnds.size() != std::size_t{reads.sectors} * (kSectorBytes - inData))
        return std::nullopt;
    std::vector<std::uint8_t> sectors;
    sectors.reserve(std::size_t{reads.sectors} * kSectorBytes);
    for (std::size_t n = 0; n < reads.sectors; ++n) {
        const auto dataFrom = data.begin() + static_cast<std::ptrdiff_t>(n * inData);
        sectors.insert(sectors.end(), dataFrom, dataFrom + static_cast<std::ptrdiff_t>(inData));
        const auto endFrom = reads.sectorEnds.begin() + static_cast<std::ptrdiff_t>(n * (kSectorBytes - inData));
        sectors.insert(sectors.end(), endFrom, endFrom + static_cast<std::ptrdiff_t>(kSectorBytes - inData));
    }
    return sectors;
}

void RecordingInfo::storeSectors(unsigned recording, const std::vector<std::uint8_t>& sectors)
{
    restartRead(recording);
    for (std::size_t n = 0; n < sectors.size() / kSectorBytes; ++n)
        storeSector(recording, Sector(sectors.data() + n * kSectorBytes, kSectorBytes));
}

void RecordingInfo::keepReadForComparison(unsigned recording)
{
    KeptRead read;
    // A read whose sectors cannot be told again is kept as none, which agrees with nothing.
    read.sectors = sectorsOfTheReadBeingMade(recording).value_or(std::vector<std::uint8_t>{});
    read.outOfLine = firstSectorOutOfLine(recording);
    restartRead(recording);
    readsOf(recording).kept.push_back(std::move(read));
}

std::size_t RecordingInfo::readsKept(unsigned recording) const
{
    return recording < reads_.size() ? reads_[recording].kept.size() : 0;
}

std::optional<std::uint32_t> RecordingInfo::keptReadOutOfLine(unsigned recording, std::size_t number) const
{
    if (number == 0 || number > readsKept(recording))
        return std::nullopt;
    return reads_[recording].kept[number - 1].outOfLine;
}

void RecordingInfo::dropKeptReads(unsigned recording)
{
    if (recording < reads_.size())
        reads_[recording].kept.clear();
}

RecordingInfo::ReadsCompared RecordingInfo::keepSectorsTwoReadsAgreeOn(unsigned recording)
{
    using Verdict = ReadsCompared::Verdict;
    const std::optional<std::vector<std::uint8_t>> beingMade = sectorsOfTheReadBeingMade(recording);
    std::vector<const std::vector<std::uint8_t>*> reads;
    for (const KeptRead& kept : readsOf(recording).kept)
        reads.push_back(&kept.sectors);
    if (beingMade)
        reads.push_back(&*beingMade);
    const auto isBeingMade = [&](const std::vector<std::uint8_t>* read) { return beingMade && read == &*beingMade; };
    // A read that another brings again byte for byte is the logger's stream, however its
    // counters run: two slips never leave a whole stream alike, but the same slip twice would,
    // and nothing without a checksum tells that from the logger's own bytes.
    for (std::size_t a = 0; a < reads.size(); ++a) {
        for (std::size_t b = a + 1; b < reads.size(); ++b) {
            if (reads[a]->empty() || *reads[a] != *reads[b])
                continue;
            if (!isBeingMade(reads[a]) && !isBeingMade(reads[b]))
                storeSectors(recording, *reads[a]);
            return {Verdict::Kept, 0};
        }
    }
    // Otherwise each sector is taken from two reads that agree on it.
    std::size_t sectors = 0;
    for (const std::vector<std::uint8_t>* read : reads)
        sectors = std::max(sectors, read->size() / kSectorBytes);
    const auto sectorOf = [](const std::vector<std::uint8_t>& read, std::size_t n) {
        return std::span<const std::uint8_t>(read).subspan(n * kSectorBytes, kSectorBytes);
    };
    std::vector<std::uint8_t> taken;
    taken.reserve(sectors * kSectorBytes);
    for (std::size_t n = 0; n < sectors; ++n) {
        std::optional<std::span<const std::uint8_t>> agreed;
        for (std::size_t a = 0; a < reads.size() && !agreed; ++a) {
            for (std::size_t b = a + 1; b < reads.size() && !agreed; ++b) {
                if ((n + 1) * kSectorBytes > std::min(reads[a]->size(), reads[b]->size()))
                    continue;
                const std::span<const std::uint8_t> sector = sectorOf(*reads[a], n);
                if (std::ranges::equal(sector, sectorOf(*reads[b], n)))
                    agreed = sector;
            }
        }
        if (!agreed)
            return {Verdict::NoTwoAgree, static_cast<std::uint32_t>(n)};
        taken.insert(taken.end(), agreed->begin(), agreed->end());
    }
    // Two reads that slipped alike agree on the sectors that lie wholly within both slips, whose
    // counters the shift has moved: the sectors taken must hold together too.
    storeSectors(recording, taken);
    if (const std::optional<std::uint32_t> outOfLine = firstSectorOutOfLine(recording))
        return {Verdict::SlippedAlike, *outOfLine};
    return {Verdict::Kept, 0};
}

void RecordingInfo::addSectorRecord(unsigned recording, Sector sector)
{
    addGenericSectorRecord(recording, sector);
}

std::string RecordingInfo::makeFileName(const DatxHeader& header) const
{
    return makeGenericFileName(header);
}

bool RecordingInfo::writeRecordingToDatxFile(unsigned recording, const std::string& folder)
{
    DatxFileParser& entry = getRecording(recording);
    DatxHeader& header = entry.getHeader();
    header.downloadDateTime.setToNow();
    header.versionText = kWriterVersionText;
    header.parseVersionString();

    const std::string name = makeFileName(header);
    downloadedFilePaths.push_back(name);
    const std::uint32_t size = expectedFileSize(recording);
    downloadedFileSizes.push_back(size);

    KIVLOG(INFO) << "Creating file: " << name << ".datx ("
                 << kilobytesRoundedUp(size) << "KB)";
    const bool written = entry.writeDatxFile(folder, name);
    downloadedFileDigests.push_back(entry.getWrittenDigest());
    return written;
}

void RecordingInfo::clear()
{
    recordings.clear();
    counterRuns_.clear();
    reads_.clear();
    downloadedFilePaths.clear();
    downloadedFileSizes.clear();
    downloadedFileDigests.clear();
    sampleCounts.clear();
}

DatxFileParser& RecordingInfo::getRecording(unsigned recording)
{
    return *recordings.at(recording);
}

DatxHeader& RecordingInfo::getHeader(unsigned recording)
{
    return recordings.at(recording)->getHeader();
}

const DatxHeader& RecordingInfo::getHeader(unsigned recording) const
{
    return recordings.at(recording)->getHeader();
}

std::uint32_t RecordingInfo::getSampleCount(unsigned recording) const
{
    return sampleCounts.at(recording);
}

DateTime RecordingInfo::getStartDateTime(unsigned recording) const { return getHeader(recording).startDateTime; }

std::string RecordingInfo::getFileCode(unsigned recording) const
{
    return getHeader(recording).fileCode;
}

int RecordingInfo::getRecordingDurationSeconds(unsigned recording) const
{
    const DatxHeader& header = getHeader(recording);
    const std::int64_t seconds = header.startDateTime.secondsUntil(header.stopDateTime);
    return seconds < 0 ? 0 : static_cast<int>(seconds);
}

bool RecordingInfo::getAccelStuck() const
{
    return !recordings.empty() && recordings.front()->getHeader().accelStuck;
}

std::string RecordingInfo::getDownloadId() const
{
    return recordings.empty() ? std::string() : recordings.front()->getHeader().auxText3;
}

std::uint32_t RecordingInfo::expectedFileSize(unsigned recording)
{
    return static_cast<std::uint32_t>(getRecording(recording).encodedSize());
}

std::string RecordingInfo::makeGenericFileName(const DatxHeader& header)
{
    std::ostringstream out;
    if (!header.auxText3.empty())
        out << sanitiseFileNameText(header.auxText3) << "-";
    if (!header.fileCode.empty())
        out << sanitiseFileNameText(header.fileCode) << "-";
    out << sanitiseFileNameText(header.getSerialNumberString()) << " ";
    out << header.sampleRate << header.getRangeG() << "a";
    // A "t" for loggers that record temperature.
    if (header.recordsTemperature())
        out << "t";
    if (header.extendedPayload)
        out << "mb";
    out << " ";

    const DateTime start = roundedToMinute(header.startDateTime);
    appendDate(out, start);
    appendTimeOfDay(out, start);
    const DateTime stop = roundedToMinute(header.stopDateTime);
    std::int64_t seconds = -1;
    try {
        seconds = start.secondsUntil(stop);
    } catch (const std::exception&) {
        seconds = -1;
    }
    appendDuration(out, seconds);
    return out.str();
}

std::string RecordingInfo::sanitiseFileNameText(const std::string& text)
{
    std::string safe = text;
    for (char& c : safe) {
        if (isUnsafeFileNameChar(static_cast<unsigned char>(c)))
            c = '_';
    }
    if (safe == "." || safe == "..")
        safe.assign(safe.size(), '_');
    return safe;
}

std::uint32_t RecordingInfo::roundHalfToEven(std::uint32_t samples)
{
    const float blocks = static_cast<float>(samples) * kBlocksPerSample;
    float whole = 0.0f;
    const float fraction = fractionalPart(blocks, &whole);
    if (fraction > 0.4999f && fraction < 0.5001f) {
        const auto truncated = static_cast<std::uint32_t>(whole);
        return truncated % 2 == 0 ? truncated : truncated + 1;
    }
    return static_cast<std::uint32_t>(blocks + 0.5f);
}

void RecordingInfo::setupGeneric(const DatxHeader& deviceHeader)
{
    clear();
    appendEntry(deviceHeader);
}

DatxHeader& RecordingInfo::appendEntry(const DatxHeader& deviceHeader)
{
    recordings.push_back(std::make_unique<DatxFileParser>());
    sampleCounts.push_back(0);
    DatxHeader& header = recordings.back()->getHeader();
    header.deviceType = deviceHeader.deviceType;
    header.deviceCode = deviceHeader.deviceCode;
    header.firmwareVersion = deviceHeader.firmwareVersion;
    header.serialDigits = deviceHeader.serialDigits;
    header.auxText1 = deviceHeader.auxText1;
    header.payloadBytesPerSector = deviceHeader.payloadBytesPerSector;
    header.extendedPayload = deviceHeader.extendedPayload;
    header.serialKnown = true;
    return header;
}

RecordingInfo::SectorSamples RecordingInfo::appendSamples(unsigned recording, Sector sector,
                                                          const SampleLayout& layout)
{
    appendRawBytes(recording, sector, layout.bytes);
    SectorSamples counted;
    for (std::size_t group = 0; group + layout.groupBytes <= layout.bytes; group += layout.groupBytes) {
        bool run = true;
        for (std::size_t b = 0; b < layout.runZeroBytes; ++b)
            run = run && sector[group + b] == 0;
        const std::uint32_t samples = run ? sector[group + layout.runZeroBytes] : 1;
        counted.samples += samples;
        counted.runs += run ? 1 : 0;
        const auto groupBytes = sector.subspan(group, layout.groupBytes);
        const bool erased = std::ranges::all_of(groupBytes, [](std::uint8_t b) { return b == kErasedByte; });
        counted.noSamples += erased || group >= layout.samplesEnd ? samples : 0;
    }
    addSamples(recording, counted.samples);
    return counted;
}

void RecordingInfo::appendRawBytes(unsigned recording, Sector sector, std::size_t bytes)
{
    std::vector<std::uint8_t>& raw = getRecording(recording).getDataSection().rawData;
    raw.insert(raw.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(bytes));
}

void RecordingInfo::addSamples(unsigned recording, std::uint32_t samples)
{
    sampleCounts.at(recording) += samples;
}

void RecordingInfo::addGenericSectorRecord(unsigned recording, Sector sector)
{
    const std::uint32_t counter = (std::uint32_t{sector[kCounterOffset]} << 16)
        | (std::uint32_t{sector[kCounterOffset + 1]} << 8) | sector[kCounterOffset + 2];
    DatxSensorData& sensors = getRecording(recording).getSensorData();
    sensors.addBatteryRecord(counter, roundHalfToEven(sampleCounts.at(recording)), true);
    sensors.addBatteryValue(sector[kBatteryOffset]);
}

}  // namespace kiv
