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

namespace kiv {

class DatxFileParser;
class DatxHeader;

class RecordingInfo {
public:
    static constexpr std::size_t kSectorBytes = 256;
    using Sector = std::span<const std::uint8_t, kSectorBytes>;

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
    // Appends the sector's sample bytes to the recording's data and counts its samples.
    virtual void decodeSector(unsigned recording, Sector sector) = 0;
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
    // count stands in byte `runZeroBytes`.
    struct SampleLayout {
        std::size_t bytes;
        std::size_t groupBytes;
        std::size_t runZeroBytes;
    };

    void setupGeneric(const DatxHeader& deviceHeader);
    // A new recording entry after the others, with the device's identity; its header.
    DatxHeader& appendEntry(const DatxHeader& deviceHeader);
    // Appends the layout's bytes to the recording's data and counts the samples they hold.
    void appendSamples(unsigned recording, Sector sector, const SampleLayout& layout);
    void appendRawBytes(unsigned recording, Sector sector, std::size_t bytes);
    void addSamples(unsigned recording, std::uint32_t samples);
    // The battery record every family but ROQ keeps per sector.
    void addGenericSectorRecord(unsigned recording, Sector sector);

    std::vector<std::unique_ptr<DatxFileParser>> recordings;
    std::vector<std::string> downloadedFilePaths;
    std::vector<std::uint32_t> downloadedFileSizes;
    std::vector<std::optional<ContentDigest>> downloadedFileDigests;
    std::vector<std::uint32_t> sampleCounts;
};

}  // namespace kiv
