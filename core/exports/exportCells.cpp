#include "core/exports/exportCells.h"

#include <charconv>
#include <cmath>

#include "core/exports/ExportDataMismatch.h"

namespace kiv {

std::string dayNumberCell(double dayNumber)
{
    char buffer[64];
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
    return static_cast<int>(std::round(static_cast<float>(sample) / static_cast<float>(rate)));
}

void requireSampleRate(std::uint32_t rate)
{
    if (rate == 0)
        throw ExportDataMismatch("recording without a sample rate");
}

}  // namespace kiv
