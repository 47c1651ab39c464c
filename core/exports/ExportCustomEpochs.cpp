/*
 * Takes the epoch length from the export parameters and names the file after it. The constructor
 * builds the tag for the default length, and configure rebuilds it once the parameters are read.
 */
#include "core/exports/ExportCustomEpochs.h"

#include <limits>

#include "base/Log.h"

namespace kiv {

ExportCustomEpochs::ExportCustomEpochs(std::string key) : EpochExport(std::move(key)) { buildFileTag(); }

void ExportCustomEpochs::configure(const ExportParameters& parameters)
{
    for (const ExportParameter& parameter : parameters) {
        if (parameter.key != kEpochSecondsKey)
            continue;
        // An epoch of no seconds never advances; one that does not fit is no epoch either.
        if (parameter.value < 1 || parameter.value > std::numeric_limits<std::uint32_t>::max()) {
            KIVLOG(WARNING) << "Custom epochs: ignoring an epoch of " << parameter.value << " seconds";
            continue;
        }
        // If the key occurs more than once, the last accepted value wins.
        epochSeconds = static_cast<std::uint32_t>(parameter.value);
    }
    buildFileTag();
}

void ExportCustomEpochs::buildFileTag()
{
    const std::uint32_t s = epochSeconds;
    // Hours are tried before minutes, since a whole hour divides by 60 as well: 7200 gives
    // Epochs2h, 120 gives Epochs2m and 90 stays Epochs90s.
    if (s <= 59)
        fileTag = "Epochs" + std::to_string(s) + "s";
    else if (s % 3600 == 0)
        fileTag = "Epochs" + std::to_string(s / 3600) + "h";
    else if (s % 60 == 0)
        fileTag = "Epochs" + std::to_string(s / 60) + "m";
    else
        fileTag = "Epochs" + std::to_string(s) + "s";
}

}  // namespace kiv
