#pragma once
// Cell texts that several exports write the same way.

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

}  // namespace kiv
