/*
 * Sets the epoch export up for quarter-minute rows and rounds durations to whole seconds, so 7.5
 * becomes 8.
 */
#include "core/exports/Export15sEpochs.h"

#include <cmath>

namespace kiv {

Export15sEpochs::Export15sEpochs(std::string key) : EpochExport(std::move(key))
{
    fileTag = "15sEpochs";
    writesSeparatorLine = false;
}

void Export15sEpochs::writeSeconds(CsvLine& line, double seconds) const
{
    line.integer(static_cast<std::int32_t>(std::round(seconds)));
}

}  // namespace kiv
