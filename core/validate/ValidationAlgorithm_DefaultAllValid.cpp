/*
 * Splits the recording into calendar days and leaves each record with the valid flag that
 * addDayRecord sets. It clears the ranges but not the day records, so a repeated run needs a reset
 * first, as doValidation does.
 */
#include "core/validate/ValidationAlgorithm_DefaultAllValid.h"

#include "core/parse/DatxFileParser.h"

namespace kiv {

void ValidationAlgorithm_DefaultAllValid::validate(DatxFileParser& parser)
{
    const DatxHeader& header = parser.getHeader();
    setProgress(0.0);
    ranges.clear();
    ranges.sampleFrequency = header.sampleRate;
    if (!header.startDateTime.isValidCalendarTime()) {
        refuse("the start is no calendar time", parser.getName() + parser.getExtension());
        return;
    }
    const auto rate = static_cast<std::uint32_t>(header.sampleRate);
    splitIntoDays(header.startDateTime, rate, header.sampleCount);
    // Dates count from midnight, so adding 86400 seconds lands on the next date.
    DateTime date = midnightOf(header.startDateTime);
    for (std::size_t day = 0; day < dayFirstSamples.size(); ++day) {
        addDayRecord(day, date, rate);
        date.addSeconds(static_cast<int>(kSecondsPerDay));
    }
    summariseDays();
    setProgress(1.0);
}

}  // namespace kiv
