#pragma once
// What a port tells of itself without a word to the logger behind it: its place on the USB tree,
// asked for by its driver index, and the serial and description texts of its EEPROM, read
// through an open handle. A logger is known by both. One swapped for another in the same socket
// keeps the place and changes the serial text; one swapped into another socket leaves the count
// of ports as it was, and changes the place found at its index.
// A logger swapped in the same socket while its port is open leaves its handle dead: the driver
// fails every call on it, which is the first a job hears of the swap.

#include <cstdint>
#include <string>

#include "platform/ftdi/Ftdi.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

// The location id of the port at `index`; false when the driver cannot tell.
bool readPortLocation(int index, std::uint32_t& location);

// The EEPROM's serial-number and description texts, each up to its terminating zero.
bool readEepromTexts(FT_HANDLE handle, std::string& serialNumber, std::string& description);

// Whether the port at the device's index is at the device's location.
bool onItsPort(const AttachedDevice& device);

// The first device held in any list (the Unknown list included) that is not on its port; null
// when every one is.
const AttachedDevice* firstDeviceOffItsPort(ConnectionManager& manager);

// Whether the device's port shows the serial text the device was listed with: read through the
// device's own handle when it holds one (a handle whose port has gone reads nothing), otherwise
// through a handle opened by the device's index for the read and closed again.
bool showsItsSerial(const AttachedDevice& device);

// Whether every device held in any list is on its port showing its serial text.
bool everyDeviceAsListed(ConnectionManager& manager);

// Whether the logger the device was listed as has gone from under its open handle: a read on its
// line failed, and the port no longer shows its serial text. The identity is read only after such
// a failure, so a clean line costs the driver nothing; a port that still shows it clears the
// device's failed line.
bool lostItsLogger(AttachedDevice& device);

// The first device held in any list whose logger has gone from under its handle; null when none.
const AttachedDevice* firstDeviceThatLostItsLogger(ConnectionManager& manager);

}  // namespace kiv
