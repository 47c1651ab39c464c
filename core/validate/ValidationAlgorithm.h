#pragma once
// Base of the valid-day validations: cuts a parsed recording into calendar days, keeps one
// DayDataCharacteristics per day and the summary of the day list, and a range list of its
// own for the data errors, non-wear and stuck stretches an algorithm finds.

#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/parse/AccelCalibration.h"
#include "core/parse/MagCalibration.h"
#include "core/parse/DateTime.h"
#include "core/parse/GuardedProgress.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

class DatxFileParser;

class ValidationAlgorithm {
public:
    // Days that last less than this at either end of a recording are not counted.
    static constexpr double kShortestCountedDaySeconds = 30.0;
    static constexpr std::uint32_t kSecondsPerDay = 86400;

    ValidationAlgorithm() = default;
    ValidationAlgorithm(const ValidationAlgorithm&) = delete;
    ValidationAlgorithm& operator=(const ValidationAlgorithm&) = delete;
    virtual ~ValidationAlgorithm() = default;

    // `parser` has parsed successfully. Throws nothing on ordinary data.
    virtual void validate(DatxFileParser& parser) = 0;

    // Forgets the days, the summary and the ranges; the options and the progress stay.
    void reset();
    double getProgress() const { return progress_.get(); }
    // Within a validation the value only rises: the day and epoch steps of an algorithm overlap by
    // rounding, and a poller must never see the bar move back. 0 starts a new validation.
    void setProgress(double p)
    {
        if (p == 0.0)
            progress_.set(0.0);
        else
            progress_.raise(p);
    }

    void splitIntoDays(const DateTime& start, std::uint32_t samplesPerSecond, std::uint32_t totalSamples);
    // Appends the record of day `day` of the split, valid until the algorithm says otherwise.
    void addDayRecord(std::size_t day, const DateTime& date, std::uint32_t sampleFrequency);
    void summariseDays();
    // Midnight of the recording's first day.
    static DateTime midnightOf(const DateTime& start);

    // Why the last validation could not judge the recording; empty when it could.
    const std::string& getRefusal() const { return refusal_; }

    std::string name;
    std::uint32_t firstDayLength = 0;
    std::vector<std::uint32_t> dayFirstSamples;
    std::vector<std::uint32_t> dayLastSamples;
    std::vector<DayDataCharacteristics> days;
    std::uint32_t validDayCount = 0;
    std::uint32_t firstValidDay = 0;
    std::uint32_t lastValidDay = 0;
    std::uint32_t countedDayCount = 0;
    std::uint32_t firstCountedDay = 0;
    std::uint32_t lastCountedDay = 0;
    std::int32_t wearTimeProtocolHours = 24;
    bool invertedWearCorrection = false;
    bool alignmentCorrection = true;
    KivRangeDataList_Fast ranges;
    AccelCalibration accelCalibration;
    MagCalibration magCalibration;

protected:
    // Records why the recording cannot be judged, with one WARNING naming it.
    void refuse(const std::string& reason, const std::string& fileLabel);

private:
    GuardedProgress progress_;
    std::string refusal_;
};

}  // namespace kiv
