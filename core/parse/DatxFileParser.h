#pragma once
// One recording file in memory: its name, header record, data section, sensor trailer and
// the status of the last parse. Reads ".datx", legacy ".dat" (with or without a ".cfg" text
// file beside it) and ".cwa" files, and writes ".datx" files. Names are UTF-8.

#include "base/Sha256.h"
#include "core/parse/DatxDataSection.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "core/parse/SharedSlot.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace kiv {

class DatxFileParser {
public:
    DatxFileParser();
    ~DatxFileParser();
    DatxFileParser(const DatxFileParser&) = delete;
    DatxFileParser& operator=(const DatxFileParser&) = delete;

    void reset();

    // `folder` includes its trailing separator; `extension` is ".datx", ".dat" or ".cwa",
    // compared exactly. The result is in getStatus().
    void parseFile(const std::string& folder, const std::string& name, const std::string& extension);
    // Names the file to parse later, without opening it.
    void setFile(const std::string& folder, const std::string& name, const std::string& extension);

    // Writes folder + name + ".datx": header block, section bytes, "tail", trailer. The file
    // is written under a temporary name in the same folder and renamed when complete, so a
    // failed write leaves nothing under the final name. False when anything failed.
    bool writeDatxFile(const std::string& folder, const std::string& name);
    // The length and SHA-256 of the bytes the last writeDatxFile gave its file, taken as they
    // were written; nothing when that write failed or none was made.
    const std::optional<ContentDigest>& getWrittenDigest() const { return writtenDigest_; }
    // The bytes that writeDatxFile writes for the recording as it stands now.
    std::uint64_t encodedSize() const;

    // Replaces the data section by a new one for the header's device code.
    void createDataSection();
    bool readDataSection(std::istream& in);

    std::string getStatusString() const;
    std::string getFileName() const;
    // The folder with its trailing separator, as parseFile received it.
    const std::string& getFolder() const { return folder_; }
    // The file's name without folder or extension, and its extension.
    const std::string& getName() const { return name_; }
    const std::string& getExtension() const { return extension_; }

    int getStatus() const { return status_; }
    std::uint32_t getFileLength() const { return fileLength_; }
    DatxHeader& getHeader() { return *header_; }
    const DatxHeader& getHeader() const { return *header_; }
    DatxDataSection& getDataSection() { return *dataSection_; }
    const DatxDataSection& getDataSection() const { return *dataSection_; }
    // Safe from any thread while a parse runs.
    double getDataSectionProgress() const;
    DatxSensorData& getSensorData() { return *sensorData_; }
    const DatxSensorData& getSensorData() const { return *sensorData_; }

private:
    int parseDatxFile();
    int parseLegacyFileFormat();
    int parseAxivity();

    int openFile(std::ifstream& in);
    int checkFileLength(std::ifstream& in);
    int parseHeader(std::ifstream& in, std::size_t blockLength, bool legacyYearRule);
    int readConfigFileFor(std::istream& config, std::ifstream& in);
    int failParse(std::ifstream& in, int code);
    int openAndReadHeader(std::ifstream& in, std::size_t blockLength, bool legacyYearRule);
    bool readDataSectionSafely(std::istream& in);
    void repairStopTimeFromSamples();
    enum class WriteResult { Written, OpenFailed, WriteFailed };
    WriteResult writeContents(const std::string& path);
    // Whether the section bytes are followed by the "tail" marker.
    bool writesEndMarker() const;

    std::string folder_;
    std::string name_;
    std::string extension_;
    std::uint32_t fileLength_ = 0;
    std::unique_ptr<DatxHeader> header_;
    // Replaced while a parse runs, when another thread may be reading its progress.
    SharedSlot<DatxDataSection> dataSection_;
    std::unique_ptr<DatxSensorData> sensorData_;
    int status_ = DATX_STATUS_NOT_PROCESSED;
    std::optional<ContentDigest> writtenDigest_;
};

}  // namespace kiv
