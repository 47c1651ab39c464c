#pragma once
// Cell texts that several exports write the same way. The append forms add to a line being
// built, for the exports that write a few hundred thousand lines.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

// Days since 1899-12-30, the time of day as the fraction, 10 decimals.
std::string dayNumberCell(double dayNumber);

// `start` moved by `seconds` as "year-mm-dd hh:mm:ss".
std::string dateTimeCell(const DateTime& start, int seconds);

// Seconds of `sample` at `rate` samples per second, divided in single precision and rounded half
// away from zero, as the loggers' own tools stamp samples.
int sampleSeconds(std::uint32_t sample, std::uint32_t rate);

// ExportDataMismatch for a rate of 0, by which no sample can be timed.
void requireSampleRate(std::uint32_t rate);

// The activity code a range type is written as: "0" sedentary, "1" standing, "2" stepping,
// "2.1" cycling, "3.1" and "3.2" lying, "4" non-wear, "5" travelling, "100" and "101" the
// device's haptic and engagement events, "-1" for any other type.
const char* activityCodeText(std::int32_t rangeType);
// The same without the two device events, which read "-1".
const char* eventCodeText(std::int32_t rangeType);

// Exactly `decimals` digits after the point.
void appendFixed(std::string& line, double value, int decimals);
// printf's "%.17g": the score survives a round trip through the text.
void appendGeneral17(std::string& line, double value);
void appendInteger(std::string& line, std::int64_t value);
// "2026-03-02 09:30:00": every field after the year two digits wide.
void appendDateTime(std::string& line, const DateTime& time);
// "2026-03-02".
void appendDate(std::string& line, const DateTime& time);

}  // namespace kiv
