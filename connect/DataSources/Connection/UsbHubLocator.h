#pragma once
// Finds the motiDOCK docking stations among the USB hubs and tells which dock, and which
// slot of it, each logger sits in. A dock is a device on some hub port whose string
// descriptors read the maker's name and "motiDOCK"; its serial string is its identifier.
//
// A logger's FTDI location id ends, in its lowest 4 bits, with the port number on the hub
// it hangs from (in a dock: the slot); the bits above (its location group) identify that
// hub, whose own lowest 4 bits are the port number the hub is plugged into. Docks are
// paired with location groups by that port number, and by hub depth where several docks
// share it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiv::usb {
class UsbHub;
}

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class UsbHubLocator {
public:
    static constexpr const char* kNotDock = "NotDock";
    static constexpr const char* kDockManufacturer = "KIV Technologies Ltd";
    static constexpr const char* kDockProduct = "motiDOCK";

    // Walks the hubs for docks, then pairs them with the devices' location groups.
    void enumerateUsbHubLocations(ConnectionManager& manager);
    // Records every dock found on the ports 1 to `ports` of one hub.
    void examineHubPorts(usb::UsbHub& hub, unsigned ports);
    // A string descriptor as UTF-8 text; empty when the request fails or the reply is malformed.
    static std::string getStringDescriptor(usb::UsbHub& hub, unsigned port, std::uint8_t index,
                                           std::uint16_t languageId);
    void assignDocksToLocationGroups(ConnectionManager& manager);
    // Records a dock found on port `port` of a hub at device-tree depth `hubDepth`.
    void addDock(const std::string& identifier, unsigned port, unsigned hubDepth);

    std::string getMotiDockIdentifier(std::uint32_t locationId) const;
    // Gives a device its dock identifier and its slot (99 outside every dock).
    void assignSlot(AttachedDevice& device) const;

    bool hasDocks() const { return !dockPorts.empty(); }
    // Dock identifiers in ascending byte order.
    std::vector<std::string> getSortedDockIdentifiers() const;

    std::map<std::string, unsigned> dockPorts;
    std::map<std::string, unsigned> dockHubDepths;
    std::map<std::uint32_t, std::string> locationGroups;

private:
    void assignDocksSharingPort(unsigned port);
};

}  // namespace kiv
