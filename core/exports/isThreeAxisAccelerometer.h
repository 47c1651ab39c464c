#pragma once
// The test most per-recording exports share: raw three-axis accelerometer samples to read.

namespace kiv {

class DatxDataSection;

bool isThreeAxisAccelerometer(const DatxDataSection& section);

}  // namespace kiv
