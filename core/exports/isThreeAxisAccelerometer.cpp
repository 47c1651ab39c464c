/*
 * Accepts a section only if its dynamic type is the accelerometer one and its settings give three
 * axes.
 */
#include "core/exports/isThreeAxisAccelerometer.h"

#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

bool isThreeAxisAccelerometer(const DatxDataSection& section)
{
    const auto* accel = dynamic_cast<const DatxDataSection_Accelerometer*>(&section);
    return accel && accel->settings.axes == 3;
}

}  // namespace kiv
