#pragma once
// What one connection learnt of one logger, for the connections table. Nothing in the
// device connection makes these; the vector exists so that the table writers get a
// complete block.

#include <array>
#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

struct ConnectionLogRecord {
    std::string getTimeText() const { return time.toStringWithMilliseconds(); }
    const std::string& getSerial() const { return serial; }
    std::int32_t getConnectionStage() const { return connectionStage; }
    std::int32_t getFirmware() const { return firmware; }
    std::int32_t getMemoryEmpty() const { return memoryEmpty; }
    std::uint8_t getBadStop() const { return badStop; }
    std::uint8_t getAccelStuck() const { return accelStuck; }
    std::int32_t getWatchdog() const { return watchdog; }
    std::string getLocalDeviceTimeText() const { return localDeviceTime.toStringWithMilliseconds(); }
    std::int32_t getSetupHistoryNumber() const { return setupHistoryNumber; }
    const std::array<std::uint16_t, 3>& getAccelValues() const { return accelValues; }
    std::int32_t getAccelError() const { return accelError; }

    DateTime time;
    std::string serial;
    std::int32_t connectionStage = 0;
    std::int32_t firmware = 0;
    std::int32_t memoryEmpty = 0;
    std::uint8_t badStop = 0;
    std::uint8_t accelStuck = 0;
    std::int32_t watchdog = 0;
    DateTime localDeviceTime;
    std::int32_t setupHistoryNumber = 0;
    std::array<std::uint16_t, 3> accelValues{};
    std::int32_t accelError = 0;
};

}  // namespace kiv
