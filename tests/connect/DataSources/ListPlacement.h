#pragma once
// Puts an emulated logger's port into a family's device list the way stage 0 does for the
// families it recognises; stage 0 holds the mK3, LapTAC and ROQ loggers as unrecognised.

#include <cstdint>

#include "connect/DataSources/Connection/ConnectionStage0.h"
#include "connect/DataSources/ConnectionManager.h"
#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::testing_support {

inline void placeInList(ConnectionManager& manager, int slot, const emulator::LoggerEmulator& logger,
                        std::int32_t ftdiIndex, std::uint32_t locationId)
{
    AttachedDeviceList& list = manager.getList(slot);
    ConnectionStage0 stage(&manager);
    FtdiConnectedDevice entry;
    entry.ftdiIndex = ftdiIndex;
    entry.locationId = locationId;
    entry.ftdiSerialNumber = logger.eepromSerial();
    entry.ftdiDescription = logger.eepromDescription();
    entry.familyType = list.getListType();
    entry.derivedSerial = logger.identity().serialNumberText();
    stage.ftdiDevices.push_back(entry);
    stage.claimed.push_back(false);
    list.detectNewDevices(stage);
}

}  // namespace kiv::testing_support
