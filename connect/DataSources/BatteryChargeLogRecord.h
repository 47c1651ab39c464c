#pragma once
// One charging session of one logger, for the batteryCharge table. Nothing in the device
// connection makes these; the vector exists so that the table writers get a complete block.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

struct BatteryChargeLogRecord {
    std::uint32_t getSessionNum() const { return sessionNum; }
    std::string getTimeText() const { return time.toStringWithMilliseconds(); }
    const std::string& getSerial() const { return serial; }
    std::uint32_t getTotalSessionSeconds() const { return totalSessionSeconds; }
    std::uint32_t getConstantCurrentSeconds() const { return constantCurrentSeconds; }
    std::uint32_t getTrickleVoltageSeconds() const { return trickleVoltageSeconds; }
    std::uint32_t getStartingVoltage() const { return startingVoltage; }

    std::uint32_t sessionNum = 0;
    DateTime time;
    std::string serial;
    std::uint32_t totalSessionSeconds = 0;
    std::uint32_t constantCurrentSeconds = 0;
    std::uint32_t trickleVoltageSeconds = 0;
    std::uint32_t startingVoltage = 0;
};

}  // namespace kiv
