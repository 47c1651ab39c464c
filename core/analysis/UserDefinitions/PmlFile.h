#pragma once
// The user-definitions file of a recording: name + ".pml" beside the data file, an XML file
// holding the time in bed of every day and the algorithm that produced it. Built for one load
// or one save over an analyser's time-in-bed data.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace kiv {

class DatxFileValidator;
class TibData;

class PmlFile {
public:
    class NoUserDefFile : public std::runtime_error {
    public:
        NoUserDefFile() : std::runtime_error("No user defined file found") {}
    };
    class InvalidXMLString : public std::runtime_error {
    public:
        InvalidXMLString() : std::runtime_error("Invalid XML string") {}
    };
    class IncorrectUserDefFormat : public std::runtime_error {
    public:
        IncorrectUserDefFormat() : std::runtime_error("Invalid User definitions format") {}
    };
    class SaveFailed : public std::runtime_error {
    public:
        SaveFailed() : std::runtime_error("Save failed") {}
    };

    static constexpr std::int32_t kSavedFormat = 2;

    PmlFile(const DatxFileValidator& validator, TibData& timeInBed) : validator_(validator), timeInBed_(timeInBed) {}
    virtual ~PmlFile() = default;

    // The file's path: `folder` may end with its separator or not; an empty folder is the
    // current folder.
    static std::string path(const std::string& folder, const std::string& name);

    // Reads the file into the time-in-bed data. A day whose end lies before its start, or
    // whose numbers are negative, throws SampleRange::InvalidSampleNumber; the days change only
    // when the whole file has been read.
    void load(const std::string& folder, const std::string& name);
    void save(const std::string& folder, const std::string& name);

    std::int32_t formatVersion = 1;
    bool hasEntries = false;
    // UTF-8.
    std::string filename;
    std::int32_t sampleFrequency = 10;

private:
    struct DayEntry {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        bool hasTime = false;
        bool userAccepted = false;
    };

    // Each returns whether a day entry had a time in bed.
    bool readTIBDayDataV1(const tinyxml2::XMLElement& tib);
    bool readTIBDayDataV2(const tinyxml2::XMLElement& tib);
    void alignDaysToValidation(std::vector<DayEntry>& entries) const;
    // False when the entries do not match the days, which then stay as they are.
    bool applyEntries(const std::vector<DayEntry>& entries, bool withAcceptance);

    const DatxFileValidator& validator_;
    TibData& timeInBed_;
};

}  // namespace kiv
