#pragma once
// One firmware update of one logger, for the bootloads table.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

struct BootloadLogRecord {
    // States up to this one are not results of an update.
    static constexpr std::uint32_t kLastNonResultState = 4;

    std::string getStartTimeText() const { return startTime.toStringWithMilliseconds(); }
    std::string getStopTimeText() const { return stopTime.toStringWithMilliseconds(); }
    const std::string& getSerial() const { return serial; }
    std::int32_t getBootloadResult() const
    {
        const auto state = static_cast<std::uint32_t>(bootloadState);
        return state > kLastNonResultState ? static_cast<std::int32_t>(state - kLastNonResultState) : 0;
    }
    std::int32_t getOriginalFirmware() const { return originalFirmware; }
    std::int32_t getNewFirmware() const { return newFirmware; }

    DateTime startTime;
    DateTime stopTime;
    std::string serial;
    std::int32_t bootloadState = 0;
    std::int32_t originalFirmware = 0;
    std::int32_t newFirmware = 0;
};

}  // namespace kiv
