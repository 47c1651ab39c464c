/*
 * Checks that the held devices are still the loggers they were listed as, by the port's location
 * and by the EEPROM serial text. The one-device checks build on the two read functions, and the
 * list walks apply them over the manager's slots, stopping at the first device that fails. A
 * failed driver read counts as a mismatch, so a port that cannot be read is treated like one that
 * has changed.
 */
#include "connect/DataSources/Connection/PortIdentity.h"

#include <cstring>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"

namespace kiv {

namespace {
// A driver text up to its terminating zero, never past the buffer.
std::string textOf(const char* buffer, std::size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}
}  // namespace

bool readPortLocation(int index, std::uint32_t& location)
{
    std::uint32_t value = 0;
    // With FT_LIST_BY_INDEX the driver takes the index itself in the pointer argument, not the
    // address of one.
    const auto byIndex = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
    if (FT_ListDevices(byIndex, &value, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) != FT_OK)
        return false;
    location = value;
    return true;
}

bool readEepromTexts(FT_HANDLE handle, std::string& serialNumber, std::string& description)
{
    char manufacturer[FT_EE_MANUFACTURER_SIZE] = {};
    char manufacturerId[FT_EE_MANUFACTURER_ID_SIZE] = {};
    char descriptionText[FT_EE_DESCRIPTION_SIZE] = {};
    char serialText[FT_EE_SERIAL_NUMBER_SIZE] = {};
    FT_PROGRAM_DATA data;
    // The driver needs the signatures and version set before the read to know the structure's
    // layout; it then fills the buffers that the four pointers name.
    data.Signature1 = FT_PROGRAM_DATA_SIGNATURE1;
    data.Signature2 = FT_PROGRAM_DATA_SIGNATURE2;
    data.Version = FT_PROGRAM_DATA_VERSION;
    data.Manufacturer = manufacturer;
    data.ManufacturerId = manufacturerId;
    data.Description = descriptionText;
    data.SerialNumber = serialText;
    if (FT_EE_Read(handle, &data) != FT_OK)
        return false;
    serialNumber = textOf(serialText, sizeof serialText);
    description = textOf(descriptionText, sizeof descriptionText);
    return true;
}

bool onItsPort(const AttachedDevice& device)
{
    std::uint32_t location = 0;
    return readPortLocation(device.ftdiIndex, location) && location == device.getLocationId();
}

const AttachedDevice* firstDeviceOffItsPort(ConnectionManager& manager)
{
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot) {
        AttachedDeviceList& list = manager.getList(slot);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!onItsPort(list[i]))
                return &list[i];
        }
    }
    return nullptr;
}

bool showsItsSerial(const AttachedDevice& device)
{
    std::string serialText;
    std::string description;
    // A port that is already open cannot be opened a second time, so the held handle has to serve.
    if (device.hasOpenPort())
        return readEepromTexts(device.getFtdiHandle(), serialText, description)
            && serialText == device.getProductionCode();
    FT_HANDLE handle = nullptr;
    if (FT_Open(device.ftdiIndex, &handle) != FT_OK)
        return false;
    const bool read = readEepromTexts(handle, serialText, description);
    FT_Close(handle);
    return read && serialText == device.getProductionCode();
}

bool everyDeviceAsListed(ConnectionManager& manager)
{
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot) {
        AttachedDeviceList& list = manager.getList(slot);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The location goes first: it needs no handle, and a mismatch spares the slower EEPROM
            // read.
            if (!onItsPort(list[i]) || !showsItsSerial(list[i]))
                return false;
        }
    }
    return true;
}

bool lostItsLogger(AttachedDevice& device)
{
    if (!device.lineFailed() || !device.hasOpenPort())
        return false;
    if (!showsItsSerial(device))
        return true;
    // Without this, one passing read error would cost an EEPROM read at every later check.
    device.clearLineFailed();
    return false;
}

const AttachedDevice* firstDeviceThatLostItsLogger(ConnectionManager& manager)
{
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot) {
        AttachedDeviceList& list = manager.getList(slot);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (lostItsLogger(list[i]))
                return &list[i];
        }
    }
    return nullptr;
}

}  // namespace kiv
