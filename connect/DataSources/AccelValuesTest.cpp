/*
 * Judges a logger's accelerometer from the readings already gathered on its device object. Each
 * reading either counts as having three equal axes or is converted to g and compared with the
 * limit. A flag is set only when all readings agree, so a mix of both kinds sets none.
 */
#include "connect/DataSources/AccelValuesTest.h"

#include <cstddef>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"
#include "core/parse/OrientationMagnitudeTracker.h"

namespace kiv {

namespace {
constexpr int kTenBits = 10;
constexpr double kTenBitFullScale = 1024.0;
constexpr double kEightBitFullScale = 256.0;

std::array<std::uint16_t, 3> rawOf(const AccelTriple& t) { return {t.x, t.y, t.z}; }
}  // namespace

float AccelValuesTest::magnitude(const std::array<std::uint16_t, 3>& raw, int bitResolution, int rangeCode)
{
    OrientationMagnitudeTracker tracker;
    tracker.reset();
    // Any resolution other than 10 bits is scaled as 8 bits.
    tracker.fullScale = bitResolution == kTenBits ? kTenBitFullScale : kEightBitFullScale;
    tracker.range = LoggerModels::rangeG(rangeCode);
    tracker.addSample(raw);
    return tracker.magnitude;
}

void AccelValuesTest::checkForInvalidAccelerations(AttachedDevice& device)
{
    const std::vector<AccelTriple> readings = device.accelReadings;
    const std::size_t n = readings.size();
    // Too few readings leave the flags and the stored acceleration untouched.
    if (n < kMinReadings)
        return;

    // What the logger measures now is read by the block it holds now, not by the description of a
    // recording a set-up that did not end left on it.
    const AttachedDevice::Sampling sampling = device.currentSampling();

    std::size_t same = 0;
    std::size_t high = 0;
    std::vector<float> magnitudes;
    for (const AccelTriple& t : readings) {
        // Such a reading gets no magnitude, so a single one keeps high below n.
        if (t.x == t.y && t.y == t.z) {
            ++same;
            continue;
        }
        const float m = magnitude(rawOf(t), sampling.bitResolution, sampling.rangeCode);
        magnitudes.push_back(m);
        if (m > kHighMagnitude)
            ++high;
    }

    const AccelTriple& first = readings.front();
    // Stored before either verdict; the setter falls back to the last good triple if a component
    // is 255.
    device.setCurrentAccelerations(first.x, first.y, first.z);
    if (same == n) {
        device.accelAxesSameValue = true;
        KIVLOG(WARNING) << "Same acceleration values: " << first.x << ", " << first.y << ", " << first.z;
        return;
    }
    // Here no reading was skipped, so magnitudes[i] belongs to readings[i]. With four readings of
    // which three are high, 3 != 4 and nothing is flagged.
    if (high == n) {
        KIVLOG(WARNING) << "Connection VM invalid";
        for (std::size_t i = 0; i < kLoggedReadings; ++i)
            KIVLOG(WARNING) << "VM invalid: " << readings[i].x << ", " << readings[i].y << ", " << readings[i].z
                            << " (" << magnitudes[i] << ")";
        device.invalidAccelValues = true;
    }
}

}  // namespace kiv
