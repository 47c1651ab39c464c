#pragma once
// An emulated tree of USB hubs for the docking-station walk: root hubs, hubs on their ports
// (docking stations are hubs with the maker's strings), other devices, and USB serial ports
// that are plugged into the EmulatedBus with the location id of the hub port they sit on.
//
// Location ids follow the serial driver's scheme: a root hub's id is its bus number (1-15),
// and whatever sits on port p of a hub with id L has id (L << 4) | p.
//
// What the hubs report is driven by the bus: a serial port that the bus no longer holds
// (unplugged, or away for a re-cycle) shows as an empty hub port. String descriptors are
// built from the strings (UTF-16, language 0x0409) unless a test has put raw bytes in their
// place; the language id of a request is not looked at. Thread-safe; the tree never holds its
// lock while it calls the bus, so a bus trigger (EmulatedBus::onCall) may change the tree.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulation/ftdi/EmulatedBus.h"
#include "emulation/usb/UsbDeviceStrings.h"
#include "platform/usb/UsbHubAccess.h"

namespace kiv::usb {

class EmulatedUsbTree final : public UsbHubAccess {
public:
    using HubId = unsigned;
    static constexpr unsigned kRootHubDepth = 2;
    static constexpr unsigned kMaxPortNumber = 15;
    static constexpr const char* kDockManufacturer = "KIV Technologies Ltd";
    static constexpr const char* kDockProduct = "motiDOCK";

    enum class HubFault { None, CannotOpen, NoPortCount };

    explicit EmulatedUsbTree(ftdi::emu::EmulatedBus& bus);

    // Building the tree; each throws std::invalid_argument for a port out of range, a port
    // already taken, or a tree deeper than a location id can hold.
    HubId addRootHub(unsigned busNumber, unsigned ports);
    HubId addHub(HubId parent, unsigned port, unsigned ports, UsbDeviceStrings strings = {});
    HubId addDock(HubId parent, unsigned port, const std::string& dockId, unsigned slots);
    void addDevice(HubId hub, unsigned port, UsbDeviceStrings strings);
    // Plugs a serial port into the bus with this hub port's location id (setup.locationId is
    // replaced); the device reports the EEPROM's manufacturer, description and serial.
    ftdi::emu::PortId plugSerialPort(HubId hub, unsigned port, ftdi::emu::PortSetup setup);
    // Removes whatever is on the port, with everything below it.
    void removeDevice(HubId hub, unsigned port);

    // Raw bytes that the device on the port returns for string descriptor `index`.
    void setRawStringDescriptor(HubId hub, unsigned port, std::uint8_t index, std::vector<std::uint8_t> bytes);
    void setHubFault(HubId hub, HubFault fault);

    std::uint32_t locationOf(HubId hub, unsigned port) const;
    // The hub and port that a serial port's location id points at, when the tree has them.
    std::optional<std::pair<HubId, unsigned>> portOfLocation(std::uint32_t locationId) const;

    // UsbHubAccess
    std::optional<std::vector<std::string>> hubPaths() override;
    std::unique_ptr<UsbHub> openHub(const std::string& path) override;

    // The requests of an opened hub (see UsbHub).
    std::optional<unsigned> portCount(HubId hub) const;
    std::optional<UsbPortConnection> connection(HubId hub, unsigned port) const;
    std::optional<std::vector<std::uint8_t>> stringDescriptor(HubId hub, unsigned port, std::uint8_t index) const;
    unsigned depth(HubId hub) const;

private:
    struct Device {
        UsbDeviceStrings strings;
        std::optional<HubId> hub;
        std::optional<ftdi::emu::PortId> serialPort;
        std::map<std::uint8_t, std::vector<std::uint8_t>> rawDescriptors;
    };
    struct Hub {
        unsigned ports = 0;
        std::uint32_t locationId = 0;
        unsigned depth = 0;
        bool present = true;
        HubFault fault = HubFault::None;
        std::map<unsigned, Device> devices;
    };

    std::uint32_t locationUnlocked(HubId hub, unsigned port) const;
    Hub& presentHub(HubId id);
    const Hub* findPresentHub(HubId id) const;
    Hub* findPresentHubMutable(HubId id);
    Device& attach(HubId hub, unsigned port, Device device);
    void removeBelow(Device& device, std::vector<ftdi::emu::PortId>& serialPorts);
    bool serialPortPresent(std::optional<ftdi::emu::PortId> id) const;
    static std::optional<std::vector<std::uint8_t>> descriptorOf(const Device& device, std::uint8_t index);

    ftdi::emu::EmulatedBus& bus_;
    mutable std::mutex mutex_;
    std::vector<Hub> hubs_;  // indexed by HubId
};

}  // namespace kiv::usb
