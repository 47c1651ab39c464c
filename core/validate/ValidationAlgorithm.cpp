/*
 * Provides the day handling that the validations share. splitIntoDays cuts the sample numbers at
 * each midnight, addDayRecord turns one piece of that split into a day record, and summariseDays
 * derives the counted and valid days from the finished records. They must run in that order, and
 * the summary must follow the last change to a valid flag, because it is not updated by itself.
 */
#include "core/validate/ValidationAlgorithm.h"

#include <algorithm>

#include "base/Log.h"
#include "core/analysis/SampleRange.h"

namespace kiv {

void ValidationAlgorithm::reset()
{
    ranges.clear();
    dayFirstSamples.clear();
    dayLastSamples.clear();
    days.clear();
    validDayCount = firstValidDay = lastValidDay = 0;
    countedDayCount = firstCountedDay = lastCountedDay = 0;
    firstDayLength = 0;
    magCalibration.calibrated = false;
    refusal_.clear();
}

void ValidationAlgorithm::refuse(const std::string& reason, const std::string& fileLabel)
{
    refusal_ = reason;
    KIVLOG(WARNING) << "Not validating " << fileLabel << ": " << reason;
}

void ValidationAlgorithm::splitIntoDays(const DateTime& start, std::uint32_t samplesPerSecond,
                                        std::uint32_t totalSamples)
{
    firstDayLength = 0;
    dayFirstSamples.clear();
    dayLastSamples.clear();
    // Without a rate there is no day length to step by.
    if (samplesPerSecond == 0 || totalSamples == 0)
        return;
    const std::uint64_t r = samplesPerSecond;
    const std::uint64_t n = totalSamples;
    const std::uint64_t d = r * kSecondsPerDay;
    // The clamp keeps the second below 86400 even for odd time fields, so the subtraction from a
    // full day below cannot wrap.
    const std::uint64_t secondOfDay =
        static_cast<std::uint64_t>(std::clamp(start.hour * 3600 + start.minute * 60 + start.second, 0,
                                              static_cast<int>(kSecondsPerDay) - 1));
    const std::uint64_t intoDay = r * secondOfDay;
    // At 10 samples per second a start at 23:00:00 lies 828000 samples into a day of 864000, so
    // the first day gets 36000. With 1000000 samples in all, the days become 0 to 35999, 36000 to
    // 899999 and 900000 to 999999.
    const std::uint64_t length = intoDay != 0 ? std::min(n, d - intoDay) : std::min(n, d);
    firstDayLength = static_cast<std::uint32_t>(length);

    std::vector<std::uint64_t> starts;
    std::uint64_t p = 0;
    if (length == d) {
        starts.push_back(0);
    } else if (length == n) {
        // The recording ends by the first midnight; moving to its end keeps the loop below from
        // adding a start, and the whole recording becomes one day.
        p = n;
    } else {
        starts.push_back(length);
        p = length;
    }
    for (p += d; p < n; p += d)
        starts.push_back(p);

    if (starts.empty()) {
        dayFirstSamples.push_back(0);
        dayLastSamples.push_back(totalSamples - 1);
        return;
    }
    if (length != d) {
        dayFirstSamples.push_back(0);
        dayLastSamples.push_back(static_cast<std::uint32_t>(starts.front() - 1));
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint64_t s = starts[i];
        // When the final day is dropped, the day before it still ends at its own midnight, so the
        // dropped samples belong to no day.
        const bool last = i + 1 == starts.size();
        // A final day of at most one second and one sample is dropped.
        if (last && n - s - 1 <= r)
            continue;
        dayFirstSamples.push_back(static_cast<std::uint32_t>(s));
        dayLastSamples.push_back(static_cast<std::uint32_t>(last ? n - 1 : starts[i + 1] - 1));
    }
}

DateTime ValidationAlgorithm::midnightOf(const DateTime& start)
{
    DateTime midnight = start;
    midnight.hour = midnight.minute = midnight.second = midnight.millisecond = 0;
    return midnight;
}

void ValidationAlgorithm::addDayRecord(std::size_t day, const DateTime& date, std::uint32_t sampleFrequency)
{
    // A day of one sample passes, as its first and last are equal. Records are appended, so
    // callers add days in ascending order to keep both lists aligned.
    if (dayLastSamples.at(day) < dayFirstSamples.at(day))
        throw SampleRange::InvalidSampleNumber();
    DayDataCharacteristics record;
    record.date = date;
    record.firstSample = dayFirstSamples[day];
    record.lastSample = dayLastSamples[day];
    record.sampleFrequency = sampleFrequency;
    record.valid = true;
    days.push_back(record);
}

void ValidationAlgorithm::summariseDays()
{
    validDayCount = firstValidDay = lastValidDay = 0;
    countedDayCount = firstCountedDay = lastCountedDay = 0;
    const auto n = static_cast<std::uint32_t>(days.size());
    if (n == 0)
        return;
    const auto seconds = [](const DayDataCharacteristics& day) {
        return day.sampleFrequency == 0 ? 0.0
                                        : static_cast<double>(day.lastSample - day.firstSample + 1) /
                                              static_cast<double>(day.sampleFrequency);
    };
    lastCountedDay = n - 1;
    if (n > 1 && seconds(days.front()) < kShortestCountedDaySeconds)
        firstCountedDay = 1;
    if (n > 1 && seconds(days.back()) < kShortestCountedDaySeconds)
        lastCountedDay = n - 2;
    // Two days of 20 seconds each around one midnight give first 1 and last 0, and the unsigned
    // sum comes out as a count of 0. A single day is counted however short it is.
    countedDayCount = lastCountedDay - firstCountedDay + 1;

    // The flag is needed because 0 is also a real day index. Without valid days both indexes stay
    // 0, so only validDayCount tells that case from a valid day 0.
    bool first = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!days[i].valid)
            continue;
        ++validDayCount;
        if (first)
            firstValidDay = i;
        first = false;
        lastValidDay = i;
    }
}

}  // namespace kiv
