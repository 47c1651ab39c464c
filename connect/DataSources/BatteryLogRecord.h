/*
 * Holds a voltage with its time, logger serial and the event that led to it, and offers getters
 * that give the time as text and the event as unsigned.
 */
#pragma once
// One battery voltage of one logger, for the battery_values table.

#include <cstdint>
#include <string>
#include <utility>

#include "core/parse/DateTime.h"

namespace kiv {

class BatteryLogRecord {
public:
    enum Event : std::int32_t {
        EVENT_CONNECTION = 0,
        EVENT_PROGRAMMED = 1,
        EVENT_DOWNLOAD_PROFILE = 2,
    };

    BatteryLogRecord(const DateTime& time, std::string serial, float battery, std::int32_t event)
        : time(time), serial(std::move(serial)), battery(battery), event(event)
    {
    }

    std::string getTimeText() const { return time.toStringWithMilliseconds(); }
    std::string getSerial() const { return serial; }
    float getBattery() const { return battery; }
    // The field is a plain signed integer, not limited to Event: -1 would come out as 4294967295.
    std::uint32_t getEvent() const { return static_cast<std::uint32_t>(event); }

    DateTime time;
    std::string serial;
    float battery = 0.0f;
    std::int32_t event = EVENT_CONNECTION;
};

}  // namespace kiv
