/*
 * Scales the minute and hour limits to sample counts at the given frequency; the window bounds and
 * sedentary total keep their defaults.
 */
#include "core/analysis/PrimaryLyingSettings.h"

#include "core/analysis/AlgorithmParams_TEAN.h"

namespace kiv {

PrimaryLyingSettings PrimaryLyingSettings::from(const AlgorithmParams_TEAN& params, std::int32_t frequency)
{
    // Widened before multiplying, so the products are formed in 64 bits.
    const std::int64_t perMinute = static_cast<std::int64_t>(frequency) * 60;
    PrimaryLyingSettings settings;
    settings.maxLongBouts = params.maxLongBouts;
    settings.maxUprightSamples = params.maxUprightMinutes * perMinute;
    settings.minLongBoutSamples = params.minLongBoutMinutes * perMinute;
    settings.joinBoutSamples = params.joinBoutMinutes * perMinute;
    // The cast drops any fraction of a sample; 1.5 hours at 10 Hz gives 54000.
    settings.minLyingSamples = static_cast<std::int64_t>(params.minLyingHours * 3600.0 * frequency);
    settings.maxSteps = params.maxSteps;
    return settings;
}

}  // namespace kiv
