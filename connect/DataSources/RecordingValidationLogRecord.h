#pragma once
// The verification of one downloaded file, for the validations table. The per-day texts
// carry one entry per recording day, without separators.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

class RecordingValidationLogRecord {
public:
    // The letter at index h stands for h whole hours.
    static constexpr const char* kHourLetters = "_ABCDEFGHIJKLMNOPQRSTUVWXYZ";

    void setTime(const DateTime& value) { time = value; }
    void setValidationResultCode(std::int32_t code) { validationResultCode = code; }
    void setRecordingStartTime(const DateTime& value) { recordingStartTime = value; }
    void setSerial(const std::string& value);

    // One letter each for the day's total, wear and stuck hours. An hour count past the
    // last letter is written as the last letter, a negative one as the first; both are logged.
    void appendDailyHours(float totalHours, float wearHours, float stuckHours);
    void appendDiceFaces(std::uint32_t steppingFace, std::uint32_t steppingFaceChanges,
                         std::uint32_t sittingFace);

    std::string getTimeText() const { return time.toStringWithMilliseconds(); }
    std::int32_t getValidationResultCode() const { return validationResultCode; }
    std::string getRecordingStartTimeText() const { return recordingStartTime.toStringWithMilliseconds(); }
    const std::string& getSerial() const { return serial; }
    const std::string& getDailyTotalHours() const { return dailyTotalHours; }
    const std::string& getDailyWearHours() const { return dailyWearHours; }
    const std::string& getDailyStuckHours() const { return dailyStuckHours; }
    const std::string& getDominantSteppingDiceFace() const { return dominantSteppingDiceFace; }
    const std::string& getNumDominantSteppingDiceFaceChanges() const { return numDominantSteppingDiceFaceChanges; }
    const std::string& getDominantSittingDiceFace() const { return dominantSittingDiceFace; }

private:
    static void appendHourLetter(std::string& text, float hours);
    static void appendNumber(std::string& text, std::uint32_t value);

    DateTime time;
    std::int32_t validationResultCode = 0;
    DateTime recordingStartTime;
    std::string serial;
    std::string dailyTotalHours;
    std::string dailyWearHours;
    std::string dailyStuckHours;
    std::string dominantSteppingDiceFace;
    std::string numDominantSteppingDiceFaceChanges;
    std::string dominantSittingDiceFace;
};

}  // namespace kiv
