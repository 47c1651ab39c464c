/*
 * Turns numbers, times and range types into the texts of export cells. The append functions write
 * through a local buffer onto the end of the caller's line, and the date and time forms are built
 * up from the integer and two-digit ones.
 */
#include "core/exports/exportCells.h"

#include <charconv>
#include <cmath>

#include "core/analysis/KivRangeType.h"
#include "core/exports/ExportDataMismatch.h"

namespace kiv {

std::string dayNumberCell(double dayNumber)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the text ends at the pointer it returns.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, dayNumber, std::chars_format::fixed, 10).ptr;
    return std::string(buffer, end);
}

std::string dateTimeCell(const DateTime& start, int seconds)
{
    DateTime t = start;
    t.addSeconds(seconds);
    return t.toString();
}

int sampleSeconds(std::uint32_t sample, std::uint32_t rate)
{
    // 50 samples at 20 per second are 2.5 s and give 3. Single precision holds whole numbers
    // exactly only up to 16,777,216, so later samples may be rounded before the division; dividing
    // in double could change the stamps.
    return static_cast<int>(std::round(static_cast<float>(sample) / static_cast<float>(rate)));
}

void requireSampleRate(std::uint32_t rate)
{
    if (rate == 0)
        throw ExportDataMismatch("recording without a sample rate");
}

namespace {

void appendTwoDigits(std::string& line, std::int32_t value)
{
    // Keeps the last two digits only: 9 gives "09", 123 gives "23". The value must not be
    // negative.
    line += static_cast<char>('0' + value / 10 % 10);
    line += static_cast<char>('0' + value % 10);
}

}  // namespace

const char* activityCodeText(std::int32_t rangeType)
{
    switch (rangeType) {
    case RANGE_HAPTIC: return "100";
    case RANGE_ENGAGEMENT: return "101";
    default: return eventCodeText(rangeType);
    }
}

const char* eventCodeText(std::int32_t rangeType)
{
    switch (rangeType) {
    case RANGE_NON_WEAR: return "4";
    case RANGE_SEDENTARY: return "0";
    case RANGE_PRIMARY_LYING: return "3.1";
    case RANGE_SECONDARY_LYING: return "3.2";
    case RANGE_UPRIGHT: return "1";
    case RANGE_STEPPING: return "2";
    case RANGE_CYCLING: return "2.1";
    case RANGE_SEATED_TRANSPORT: return "5";
    default: return "-1";
    }
}

void appendFixed(std::string& line, double value, int decimals)
{
    // The largest double has 309 digits before the point, so with sign and point up to 89 decimals
    // fit.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    line.append(buffer, end);
}

void appendGeneral17(std::string& line, double value)
{
    // Spelled out here because the standard libraries differ in how they write a NaN.
    if (std::isnan(value)) {
        line += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
    line.append(buffer, end);
}

void appendInteger(std::string& line, std::int64_t value)
{
    // The longest 64-bit value takes 20 characters, its minus sign included.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    line.append(buffer, end);
}

void appendDate(std::string& line, const DateTime& time)
{
    appendInteger(line, time.year);
    line += '-';
    appendTwoDigits(line, time.month);
    line += '-';
    appendTwoDigits(line, time.day);
}

void appendDateTime(std::string& line, const DateTime& time)
{
    appendDate(line, time);
    line += ' ';
    appendTwoDigits(line, time.hour);
    line += ':';
    appendTwoDigits(line, time.minute);
    line += ':';
    appendTwoDigits(line, time.second);
}

}  // namespace kiv
