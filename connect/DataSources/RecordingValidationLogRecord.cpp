#include "connect/DataSources/RecordingValidationLogRecord.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace kiv {

void RecordingValidationLogRecord::setSerial(const std::string& value)
{
    if (&value != &serial)
        serial = value;
}

void RecordingValidationLogRecord::appendDailyHours(float totalHours, float wearHours, float stuckHours)
{
    appendHourLetter(dailyTotalHours, totalHours);
    appendHourLetter(dailyWearHours, wearHours);
    appendHourLetter(dailyStuckHours, stuckHours);
}

void RecordingValidationLogRecord::appendDiceFaces(std::uint32_t steppingFace, std::uint32_t steppingFaceChanges,
                                                   std::uint32_t sittingFace)
{
    appendNumber(dominantSteppingDiceFace, steppingFace);
    appendNumber(numDominantSteppingDiceFaceChanges, steppingFaceChanges);
    appendNumber(dominantSittingDiceFace, sittingFace);
}

void RecordingValidationLogRecord::appendHourLetter(std::string& text, float hours)
{
    // Whole hours only; negative, huge and NaN counts all lie past the alphabet.
    const std::string_view letters(kHourLetters);
    if (!(hours > -1.0f && hours < static_cast<float>(letters.size())))
        throw std::out_of_range("invalid string position");
    text += letters[static_cast<std::size_t>(hours)];
}

void RecordingValidationLogRecord::appendNumber(std::string& text, std::uint32_t value)
{
    std::ostringstream out;
    out << static_cast<float>(value);
    text += out.str();
}

}  // namespace kiv
