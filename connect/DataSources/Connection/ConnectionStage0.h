#pragma once
// Stage 0 of a connection: lists the FTDI ports, reads each port's EEPROM identity,
// brings the device lists into line with what is attached, assigns motiDOCK slots and
// logs how many devices each list holds. Lives for one stage-0 job.

#include <cstdint>
#include <vector>

#include "connect/DataSources/Connection/FtdiConnectedDevice.h"

namespace kiv {

class ConnectionManager;

class ConnectionStage0 {
public:
    static constexpr int kMaxAttempts = 10;

    explicit ConnectionStage0(ConnectionManager* manager);

    void connectAll();
    // One enumeration attempt into ftdiDevices and claimed; false when it must be repeated.
    bool enumerateFtdiDevices();
    void determineMotiDockSlotIndex();
    void writeToLogNumDevicesOfType();

    // The ports of the last attempt, and which of them a held or new device took.
    std::vector<FtdiConnectedDevice> ftdiDevices;
    std::vector<bool> claimed;

private:
    // Reads the location and EEPROM identity of the port at `index` into `entry`.
    static bool readPort(int index, FtdiConnectedDevice& entry);
    // Whether every port read in this attempt is still at the index and location it was read at.
    bool portsStayedPut() const;
    // Makes every port of a location that several ports report enumerate afresh.
    void recyclePortsOfSharedLocations(const std::vector<std::uint32_t>& sharedLocations);
    bool hasSharedSerials() const;

    ConnectionManager* manager;
};

}  // namespace kiv
