#include "core/analysis/StepDetectionSettings.h"

#include "core/parse/Utilities.h"

namespace kiv {

// The products are taken in single precision, as the windows were first tuned with.
StepDetectionSettings::StepDetectionSettings(std::uint32_t sampleFrequency)
{
    const auto f = static_cast<float>(sampleFrequency);
    halfSecond = roundHalfAwayFromZero(0.5f * f);
    cycleMinimum = roundHalfAwayFromZero(60.0f * f / 100.0f);
    cycleMaximum = roundHalfAwayFromZero(60.0f * f / 10.0f);
    minimumSpacing = roundHalfAwayFromZero(0.3f * f);
}

}  // namespace kiv
