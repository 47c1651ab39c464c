#pragma once
// How the event, bout and epoch exports write their cells. Lines are built into a string and
// handed to the stream whole: a week of strides is a few hundred thousand lines.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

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
