#pragma once
// Base of every data section of a recording file: the section's bytes exactly as the
// logger delivered them, a kind code, and a progress value that the UI thread polls
// while a long read runs on a background task.

#include <cstdint>
#include <istream>
#include <mutex>
#include <ostream>
#include <vector>

namespace kiv {

class DatxHeader;
class DatxSensorData;

// Kind code of a data section.
enum DatxDataSectionType : int {
    DATX_SECTION_ACCELEROMETER = 0,
    DATX_SECTION_ROQ2 = 1,
    DATX_SECTION_ROQ3S = 2,
    DATX_SECTION_ROQ8 = 3,
    DATX_SECTION_KIV8 = 4,
    DATX_SECTION_KINETOR_MICRO = 5,
    DATX_SECTION_AXIVITY = 6,
};

class DatxDataSection {
public:
    explicit DatxDataSection(int kind) : kind(kind) {}
    virtual ~DatxDataSection() = default;
    DatxDataSection(const DatxDataSection&) = delete;
    DatxDataSection& operator=(const DatxDataSection&) = delete;

    // Releases the raw bytes; derived sections also clear what they decoded.
    virtual void reset() { clearData(); }
    virtual double getProgress() const
    {
        std::lock_guard lock(progressMutex_);
        return progress_;
    }
    // Writes the raw data of samples [firstSample, lastSample] to `out`. The base writes nothing.
    virtual void extractRange(std::ostream& out, std::uint64_t firstSample, std::uint64_t lastSample)
    {
        (void)out;
        (void)firstSample;
        (void)lastSample;
    }
    // Reads the section from the stream's current position up to `fileLength`.
    // False means "invalid data section".
    virtual bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header,
                      DatxSensorData& sensorData) = 0;

    void setProgress(double p)
    {
        std::lock_guard lock(progressMutex_);
        progress_ = p;
    }
    void clearData()
    {
        rawData.clear();
        rawData.shrink_to_fit();
    }

    int kind;
    std::vector<std::uint8_t> rawData;

private:
    mutable std::mutex progressMutex_;
    double progress_ = 0.0;
};

}  // namespace kiv
