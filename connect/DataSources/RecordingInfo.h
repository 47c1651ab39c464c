#pragma once
// The recordings found on one logger and what the download made of them. Each recording
// is one DatxFileParser: the recording-information commands fill its header, the download
// feeds it the logger's 256-byte sectors, and writeRecordingToDatxFile writes it out.
// A subclass per family knows how that family lays out its sectors.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Sha256.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

class DatxFileParser;
class DatxHeader;

class RecordingInfo {
public:
    static constexpr std::size_t kSectorBytes = 256;
    using Sector = std::span<const std::uint8_t, kSectorBytes>;
    // The logger's LED flashes once every 64 samples, and it counts its samples in blocks of
    // as many.
    static constexpr std::uint32_t kSamplesPerFlash = 64;

    // What the sample bytes of one sector hold: `samples` as counted, `runs` of them run
    // markers, each of which stands on older loggers for one sample more than its count says,
    // and `noSamples` of them counted from groups that hold no sample of the logger's (memory it
    // never wrote, sensor values behind a short payload, an end-of-data mark).
    struct SectorSamples {
        std::uint32_t samples = 0;
        std::uint32_t runs = 0;
        std::uint32_t noSamples = 0;
        // The samples the logger took, where the groups counted hold others among them (the
        // magnetometer's between its samples); none where `samples` but for `noSamples` are.
        std::optional<std::uint32_t> taken;
    };

    // What a byte of memory the logger never wrote reads as.
    static constexpr std::uint8_t kErasedByte = 0xFF;

    // Written into the header of every file this program writes.
    static constexpr const char* kWriterVersionText = "v8.11.5.93";

    RecordingInfo();
    virtual ~RecordingInfo();
    RecordingInfo(const RecordingInfo&) = delete;
    RecordingInfo& operator=(const RecordingInfo&) = delete;

    // Prepares one fresh recording entry from the device's header record.
    virtual void setup(const DatxHeader& deviceHeader) = 0;
    // Decodes one received sector into the recording: samples, then its status record.
    virtual void storeSector(unsigned recording, Sector sector);
    // Appends the sector's sample bytes to the recording's data and counts its samples; what
    // they came to.
    virtual SectorSamples decodeSector(unsigned recording, Sector sector) = 0;
    // Appends the sector's status record to the recording's sensor data.
    virtual void addSectorRecord(unsigned recording, Sector sector);
    // The file name of a recording, without folder and extension.
    virtual std::string makeFileName(const DatxHeader& header) const;

    // Names and writes the recording into `folder` (which ends in a separator).
    bool writeRecordingToDatxFile(unsigned recording, const std::string& folder);
    void clear();

    std::size_t getNumRecordings() const { return recordings.size(); }
    DatxFileParser& getRecording(unsigned recording);
    DatxHeader& getHeader(unsigned recording);
    const DatxHeader& getHeader(unsigned recording) const;
    std::uint32_t getSampleCount(unsigned recording) const;
    DateTime getStartDateTime(unsigned recording) const;
    std::string getFileCode(unsigned recording) const;
    int getRecordingDurationSeconds(unsigned recording) const;
    bool getAccelStuck() const;
    std::string getDownloadId() const;
    std::vector<std::string> getDownloadedFilePaths() const { return downloadedFilePaths; }
    std::vector<std::uint32_t> getDownloadedFileSizes() const { return downloadedFileSizes; }
    // Beside each written file name, the length and SHA-256 of the bytes its writer wrote;
    // nothing for a file whose write failed.
    std::vector<std::optional<ContentDigest>> getDownloadedFileDigests() const { return downloadedFileDigests; }

    // A download of the recording begins: its data, status records and sample count start
    // empty, no sector is out of line yet, and no read is kept.
    void startDownload(unsigned recording);
    // The first sector of the recording's stream (0 for the first one received) whose LED-flash
    // counter does not hold together with the sectors before it: it went back, went further
    // than the samples since the last counter can have made the LED flash, or fell behind the
    // flashes that the samples since the recording began have made. None while all do.
    std::optional<std::uint32_t> firstSectorOutOfLine(unsigned recording) const;
    // What the logger's own accounts of a recording's length say against each other, where they
    // disagree beyond what an honest recording shows. The logger tells the length three ways that
    // no single garbled reply or slipped stream changes together: its stop sector (the stream up
    // to there ends with its last counter), its start and stop times at its sample rate, and its
    // LED-flash count; the samples the stream decodes to are a fourth.
    struct Disagreement {
        // The stream is at odds with the logger's replies: a second read may agree with them.
        // Otherwise the replies disagree among themselves, and reading again changes nothing.
        bool streamInDoubt = true;
        std::string accounts;  // which accounts disagree, with their figures
    };
    // Asked once every sector of the recording has come.
    std::optional<Disagreement> accountsDisagree(unsigned recording) const;
    // A stop time made from the LED-flash count takes the flashes at the rate the header names.
    // A logger whose samples come at a rate of their own may count its flashes by those samples
    // instead: where the recording's stream tells that it does, the stop is made from the flash
    // count at its samples' rate. Asked once every sector of the recording has come.
    void dateDerivedStopByTheStream(unsigned recording);

    // A stop sector of 255 255 7 is an ordinary one. How far a memory goes, the logger does not
    // tell: one that filled ends at its stop sector.
    static constexpr std::uint32_t kLargestSectorEveryMemoryHolds = 524287;
    // The sector after the recording's stop sector, which the download asks for with the
    // recording's own: a look past the recording, which a memory that ends at the stop sector
    // does not answer and which neither fails nor holds up the download. Against a recording
    // whose accounts disagree, a written one says the stop sector it tells is short; against any
    // other it says nothing, since a set-up need not empty the memory. None where no memory
    // may go on past the stop sector, or the family's memory goes on with its next recording.
    std::optional<std::uint32_t> sectorPastTheStop(unsigned recording) const;
    // Takes the sector after the stop sector as it came, beside the recording: none of it goes
    // into the file. The latest of the recording's reads that took it is kept.
    void storeSectorPastTheStop(unsigned recording, Sector sector);
    // Whether a look past the stop sector came during the recording's download, and found it
    // written.
    bool writtenPastTheStop(unsigned recording) const;

    // A recording whose first read is not kept is read again, three times in all at the most.
    // Reads are numbered from 1 in the order they are made; every read but the one being made is
    // kept, its sectors as they came, to be held against the others.
    static constexpr std::size_t kMostReads = 3;
    // Keeps the read just made of the recording for comparison, and starts the recording afresh
    // for the next one.
    void keepReadForComparison(unsigned recording);
    // How many reads of the recording are kept for comparison (none while the first is made).
    std::size_t readsKept(unsigned recording) const;
    // Where kept read `number` went out of line; none while it held together, or when no such
    // read is kept.
    std::optional<std::uint32_t> keptReadOutOfLine(unsigned recording, std::size_t number) const;
    void dropKeptReads(unsigned recording);

    // What the reads of a recording made so far come to, held against each other.
    struct ReadsCompared {
        enum class Verdict {
            // The recording now holds sectors that two reads agree on, every one of them.
            Kept,
            // No two reads agree on `sector`; the recording still holds the read just made.
            NoTwoAgree,
            // Two reads agree on every sector, but the sectors so taken go out of line at
            // `sector`: reads that slipped alike agree where both are a byte off.
            SlippedAlike,
        };
        Verdict verdict = Verdict::Kept;
        std::uint32_t sector = 0;  // counted from the stream's first
    };
    // The one rule by which a recording read more than once is kept: a sector is kept only where
    // two reads agree on every byte of it. Held against the kept reads, the read just made
    // decides what the recording holds.
    ReadsCompared keepSectorsTwoReadsAgreeOn(unsigned recording);

    // Size in bytes of the file that writing the recording produces, as the writer gives it.
    std::uint32_t expectedFileSize(unsigned recording);

    // The usual file name: download id, file code, serial, rate, range, start and duration.
    static std::string makeGenericFileName(const DatxHeader& header);
    // A text from the logger made safe to stand inside one file name: no path separator,
    // no control character, and never "." or ".." on its own.
    static std::string sanitiseFileNameText(const std::string& text);
    // Counts of 64-sample blocks round half to even, the way the logger counts them.
    static std::uint32_t roundHalfToEven(std::uint32_t samples);

    // Guarded by the owning device's device-information mutex.
    bool memoryEmpty = false;
    bool badStop = false;

protected:
    // How one family packs samples into a sector: `bytes` sample bytes in groups of
    // `groupBytes`; a group whose first `runZeroBytes` bytes are zero is a run whose
    // count stands in byte `runZeroBytes`. The logger's samples end at `samplesEnd`: the groups
    // after it are sensor values behind a short payload, counted all the same.
    struct SampleLayout {
        std::size_t bytes;
        std::size_t groupBytes;
        std::size_t runZeroBytes;
        std::size_t samplesEnd = bytes;
    };

    void setupGeneric(const DatxHeader& deviceHeader);
    // A new recording entry after the others, with the device's identity; its header.
    DatxHeader& appendEntry(const DatxHeader& deviceHeader);
    // Appends the layout's bytes to the recording's data and counts the samples they hold.
    SectorSamples appendSamples(unsigned recording, Sector sector, const SampleLayout& layout);
    void appendRawBytes(unsigned recording, Sector sector, std::size_t bytes);
    void addSamples(unsigned recording, std::uint32_t samples);
    // The battery record every family but ROQ keeps per sector.
    void addGenericSectorRecord(unsigned recording, Sector sector);
    // How the LED-flash counter runs with the samples as they are counted: `flashes` flashes
    // for every `samples` samples. None for a family whose sectors carry no such counter.
    struct FlashRate {
        std::uint64_t flashes;
        std::uint64_t samples;
    };
    virtual std::optional<FlashRate> flashRate() const;
    // Whether the recording-information replies carry the logger's LED-flash count.
    virtual bool tellsLedFlashCount() const { return true; }
    // How many samples the decoding counts, at the least, for each sample the logger counts: a
    // run marker of older firmware stands for one sample more than its count (a run is two
    // samples or more). There is no most: a family may count groups that are no samples of the
    // logger's, such as the sensor bytes behind a short payload.
    virtual double leastCountedShare(unsigned recording) const;
    // Whether the header's rate is the rate of the samples the logger counts, so that its start
    // and stop times at that rate are an account of the recording's length.
    virtual bool rateCountsTheSamples(unsigned recording) const;
    // How many samples the decoding counts, at the most, for each sample the logger counts, the
    // groups that hold none aside: the magnetometer groups between 8-bit samples count too.
    virtual std::uint32_t mostCountedPerSample(unsigned recording) const;
    // The rate the logger takes its samples at whatever rate its header names; none where they
    // come at that rate. Its flashes may count periods of either.
    virtual std::optional<int> ownSampleRate(unsigned recording) const;
    // How many periods of the clock the logger counts its flashes by, 64 to a flash, each sample
    // it takes lasts, at the least and at the most: one, where that clock is its samples'.
    struct FlashPeriods {
        double least = 1;
        double most = 1;
    };
    FlashPeriods flashPeriodsPerSample(unsigned recording) const;
    // Whether sector `index` of the recording's stream (0 for its first) is the recording's own;
    // a stream may carry a sector past the recording, whose counter is not the recording's.
    virtual bool ownsStreamSector(unsigned recording, std::uint32_t index) const;
    // Whether the download reads the sector after the stop sector, which the logger left
    // unwritten where its one recording ended there.
    virtual bool readsPastTheStop() const { return true; }

    std::vector<std::unique_ptr<DatxFileParser>> recordings;
    std::vector<std::string> downloadedFilePaths;
    std::vector<std::uint32_t> downloadedFileSizes;
    std::vector<std::optional<ContentDigest>> downloadedFileDigests;
    std::vector<std::uint32_t> sampleCounts;

private:
    // How the LED-flash counters of one recording's stream have run so far.
    struct CounterRun {
        std::uint32_t sectors = 0;
        std::uint32_t lastCounter = 0;
        // Flashes the samples since the last counter can have added.
        std::uint64_t flashesAllowed = 0;
        // Whether a counter was seen.
        bool started = false;
        // The samples of the stream's sectors so far, as the decoding counts them, but for those
        // of groups that hold no sample of the logger's.
        std::uint64_t samplesWritten = 0;
        std::optional<std::uint32_t> outOfLine;
        // The stream's sector whose counter was the last one seen.
        std::uint32_t lastCounterSector = 0;
        // The first sector of the stream that the logger never wrote: every byte erased.
        std::optional<std::uint32_t> firstErased;
        // The samples the logger took in the stream's sectors so far, and up to the end of the
        // sector whose counter was the last one seen.
        std::uint64_t samplesTaken = 0;
        std::uint64_t takenByLastCounter = 0;
    };
    // A read kept for comparison: its sectors as they came, 256 bytes each (the sector after the
    // stop sector last, where the read took it), and where its counters went out of line.
    struct KeptRead {
        std::vector<std::uint8_t> sectors;
        std::optional<std::uint32_t> outOfLine;
    };
    // The reads of one recording. Of the read being made, the data section holds the bytes of
    // each sector that decodeSector takes; the rest of each (status record, sensor values, spare
    // bytes) is kept here, so that the sectors as they came can be told again.
    struct Reads {
        std::vector<std::uint8_t> sectorEnds;
        std::uint32_t sectors = 0;
        std::size_t dataBytesPerSector = 0;
        // Whether every sector gave the data section as many bytes: only then can its sectors
        // be told again.
        bool evenlySplit = true;
        // The sector after the stop sector as the latest read that took it had it; empty while
        // none did.
        std::vector<std::uint8_t> pastTheStop;
        std::vector<KeptRead> kept;
    };

    void followCounter(unsigned recording, const SectorSamples& sectorSamples, bool erased);
    // What the stop sector, the LED-flash count, the samples the stream decodes to and the start
    // and stop times say of the recording's length, where they disagree.
    std::optional<Disagreement> lengthsDisagree(unsigned recording) const;
    bool fallsBehindTheSamples(unsigned recording, const CounterRun& run, std::uint32_t counter) const;
    Reads& readsOf(unsigned recording);
    void keepSectorEnd(unsigned recording, Sector sector, std::size_t dataBytes);
    // Empties the recording's data, status records, sample count and counter run for a read.
    void restartRead(unsigned recording);
    // The read being made, sector after sector as it came; none when it cannot be told again.
    std::optional<std::vector<std::uint8_t>> sectorsOfTheReadBeingMade(unsigned recording) const;
    // Makes `sectors` the read being made, as though the logger had sent them.
    void storeSectors(unsigned recording, const std::vector<std::uint8_t>& sectors);

    std::vector<CounterRun> counterRuns_;
    std::vector<Reads> reads_;
};

}  // namespace kiv
