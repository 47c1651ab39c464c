#include "connect/DataSources/RecordingValidationLogRecord.h"

#include "base/Log.h"

#include <sstream>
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
    // Whole hours only. A day can run past 26 hours (a clock change, a long first day); such
    // a day, and a count that is no number of hours at all, gets the nearest letter rather
    // than losing the whole record.
    const std::string_view letters(kHourLetters);
    const float last = static_cast<float>(letters.size() - 1);
    if (hours >= 0.0f && hours < last + 1.0f) {
        text += letters[static_cast<std::size_t>(hours)];
        return;
    }
    const bool tooMany = hours >= last + 1.0f;
    KIVLOG(WARNING) << "Daily hours " << hours << " outside the hour letters, written as "
                    << (tooMany ? letters.back() : letters.front());
    text += tooMany ? letters.back() : letters.front();
}

void RecordingValidationLogRecord::appendNumber(std::string& text, std::uint32_t value)
{
    std::ostringstream out;
    out << static_cast<float>(value);
    text += out.str();
}

}  // namespace kiv
