#pragma once
// Post-analysis "PA_DICE_ABSSUMDIFF_15S": the recording cut into 15-second entries on clock
// boundaries, each with its AbsSumDiff and the face of the logger that was up. Reads samples,
// ROQ3S records or KIV8 records, whichever the recording holds.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/analysis/DiceAbsSumDiffEntry.h"
#include "core/analysis/PostAnalysis.h"

namespace kiv {

class DatxDataSection_Accelerometer;
class DatxDataSection_KIV8;
class DatxDataSection_ROQ3S;
class DatxHeader;
struct Kiv8SectionRecord;

// Pitch and roll in radians of raw counts, each rounded to single precision.
std::pair<float, float> pitchAndRollOfCounts(std::uint16_t x, std::uint16_t y, std::uint16_t z, double rangeG,
                                             double fullScale);

// The face up over samples [first, last] of the section's columns, from their mean.
std::int32_t postureCodeOfSpan(const DatxDataSection_Accelerometer& section, std::uint32_t first,
                               std::uint32_t last);

class DiceAbsSumDiff15s : public PostAnalysis {
public:
    static constexpr const char* kKey = "PA_DICE_ABSSUMDIFF_15S";
    static constexpr std::uint32_t kEntrySeconds = 15;

    explicit DiceAbsSumDiff15s(std::string key = kKey) : PostAnalysis(std::move(key)) {}

    void run(const DatxFileParser& parser, const DatxFileValidator& validator, const KivAnalyser& analyser) override;
    // Keeps the current posture code: the ROQ3S rule carries it from record to record.
    void reset() override;

    const std::vector<DiceAbsSumDiffEntry>& getEntries() const { return entries_; }
    std::int32_t getCurrentPostureCode() const { return currentPostureCode_; }
    std::uint32_t getLargestAbsSumDiff() const { return largestAbsSumDiff_; }

private:
    void summariseAccelerometer(const DatxHeader& header, const DatxDataSection_Accelerometer& section);
    void summariseRoq3sRecords(const DatxDataSection_ROQ3S& section);
    void summariseKiv8Records(const DatxDataSection_KIV8& section);
    void addKiv8Entry(const Kiv8SectionRecord& record);
    void addEntry(std::uint32_t seconds, std::uint32_t absSumDiff, std::int32_t postureCode, bool tracksLargest);

    std::vector<DiceAbsSumDiffEntry> entries_;
    std::int32_t currentPostureCode_ = 104;
    std::uint32_t largestAbsSumDiff_ = 1;
};

}  // namespace kiv
