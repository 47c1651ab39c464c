/*
 * Fills the role of a bus scan by handing a list one made-up FTDI entry to detect.
 */
#pragma once
// Puts devices into a ConnectionManager's lists the way stage 0 does, without a bus.

#include <cstdint>
#include <string>

#include "connect/DataSources/Connection/ConnectionStage0.h"
#include "connect/DataSources/ConnectionManager.h"

namespace kiv::testing_support {

struct PortSpec {
    int slot;
    std::uint32_t locationId;
    std::string derivedSerial;  // empty: an older-format serial text
    std::int32_t ftdiIndex = 0;
};

// The serial must be empty or have at least two characters, since substr(2) throws on less:
// MK700001 becomes mK4uC_700001. The reference is to the list's last device, the one just
// detected.
inline AttachedDevice& addDevice(ConnectionManager& manager, const PortSpec& port)
{
    AttachedDeviceList& list = manager.getList(port.slot);
    ConnectionStage0 stage(&manager);
    FtdiConnectedDevice entry;
    entry.ftdiIndex = port.ftdiIndex;
    entry.locationId = port.locationId;
    entry.ftdiSerialNumber = port.derivedSerial.empty() ? "MK4uC000" : "mK4uC_" + port.derivedSerial.substr(2);
    entry.ftdiDescription = "KIV16_test";
    // Taking the family from the list itself makes the entry match whichever slot was asked for.
    entry.familyType = list.getListType();
    entry.derivedSerial = port.derivedSerial;
    stage.ftdiDevices.push_back(entry);
    // Goes with the entry above: the two vectors run in parallel, one flag per device.
    stage.claimed.push_back(false);
    list.detectNewDevices(stage);
    return list[list.size() - 1];
}

}  // namespace kiv::testing_support
