/*
 * Keeps an emulated tree of USB hubs in one vector, where a hub's index is its id, and each hub's
 * devices in a map keyed by port. A removed hub keeps its slot and is only marked not present, so
 * ids are not reused and an already opened handle gets failures instead of another hub's data.
 * Changes to the tree check the hub and the port before they store anything. Queries copy what
 * they need under the mutex, release it, and then ask the bus whether the serial port is still
 * plugged. Opened hubs refer back to the tree, which must outlive them.
 */
#include "emulation/usb/EmulatedUsbTree.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <boost/locale/encoding_utf.hpp>

#include "emulation/usb/EmulatedUsbHub.h"

namespace kiv::usb {

namespace {

// Written by hubPaths and parsed by openHub, so both must keep using it: hub 3 has the path
// "usbhub#3".
constexpr std::string_view kHubPathPrefix = "usbhub#";
constexpr unsigned kLocationBits = 32;
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kMaxBusNumber = 15;
// connection reports these indexes and descriptorOf answers them; the two must agree, or a caller
// would read the wrong string.
constexpr std::uint8_t kManufacturerIndex = 1;
constexpr std::uint8_t kProductIndex = 2;
constexpr std::uint8_t kSerialNumberIndex = 3;
constexpr std::uint8_t kLanguageListIndex = 0;
constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr unsigned kDescriptorHeaderBytes = 2;

// Builds a string descriptor: total length, type, then UTF-16 units with the low byte first. "AB"
// gives 6, the type, 0x41, 0, 0x42, 0. The length byte starts as 0 and is filled in only after the
// cut.
std::vector<std::uint8_t> encodeString(const std::string& text)
{
    const std::u16string units = boost::locale::conv::utf_to_utf<char16_t>(text);
    std::vector<std::uint8_t> bytes{0, UsbHub::kStringDescriptorType};
    for (const char16_t u : units) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    // A descriptor longer than one request can fetch comes back cut, length byte and all.
    const std::size_t length = std::min<std::size_t>(bytes.size(), UsbHub::kMaxDescriptorLength - 1);
    // Rounding down to an even size keeps the cut from splitting a two-byte unit.
    bytes.resize(length - length % 2);
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return bytes;
}

// The reply for index 0 lists one language in four bytes: 4, the type, 0x09, 0x04.
std::vector<std::uint8_t> languageList()
{
    return {kDescriptorHeaderBytes + sizeof kEnglishUs, UsbHub::kStringDescriptorType, kEnglishUs & 0xFF,
            kEnglishUs >> 8};
}

// True when the top four bits are free, so that shifting in one more port number loses nothing:
// 0x01234567 has room, 0x12345678 has not.
bool locationHasRoom(std::uint32_t hubLocation) { return (hubLocation >> (kLocationBits - kNibbleBits)) == 0; }

}  // namespace

EmulatedUsbTree::EmulatedUsbTree(ftdi::emu::EmulatedBus& bus) : bus_(bus) {}

EmulatedUsbTree::HubId EmulatedUsbTree::addRootHub(unsigned busNumber, unsigned ports)
{
    // Bus and port numbers each have to fit four bits. Bus 0 is refused because its port 1 would
    // get location 0x1, the same as the root hub of bus 1.
    if (busNumber == 0 || busNumber > kMaxBusNumber || ports == 0 || ports > kMaxPortNumber)
        throw std::invalid_argument("root hub bus number or port count out of range");
    std::lock_guard lock(mutex_);
    Hub hub;
    hub.ports = ports;
    hub.locationId = busNumber;
    hub.depth = kRootHubDepth;
    hubs_.push_back(std::move(hub));
    return static_cast<HubId>(hubs_.size() - 1);
}

EmulatedUsbTree::HubId EmulatedUsbTree::addHub(HubId parent, unsigned port, unsigned ports, UsbDeviceStrings strings)
{
    if (ports == 0 || ports > kMaxPortNumber)
        throw std::invalid_argument("hub port count out of range");
    std::lock_guard lock(mutex_);
    const Hub& up = presentHub(parent);
    // The new hub's own ports need four bits too, so the test is on the new hub's location, not
    // the parent's. A parent at 0x123456 passes; one at 0x1234567 would give a hub of eight hex
    // digits and is refused.
    if (!locationHasRoom(up.locationId << kNibbleBits))
        throw std::invalid_argument("hub tree too deep for a location id");
    Hub hub;
    hub.ports = ports;
    hub.locationId = (up.locationId << kNibbleBits) | port;
    hub.depth = up.depth + 1;
    // The id is the index that the push_back below will fill; the lock must be held from here
    // until then.
    const auto id = static_cast<HubId>(hubs_.size());
    Device device;
    device.strings = std::move(strings);
    device.hub = id;
    // attach can throw for a bad or taken port, so it runs before the hub is stored and a failure
    // leaves no hub without a parent port. The push_back may move the vector's elements, after
    // which `up` must not be used.
    attach(parent, port, std::move(device));
    hubs_.push_back(std::move(hub));
    return id;
}

EmulatedUsbTree::HubId EmulatedUsbTree::addDock(HubId parent, unsigned port, const std::string& dockId, unsigned slots)
{
    // A dock is an ordinary hub: its id travels as the serial number string and its slots are the
    // hub's ports.
    return addHub(parent, port, slots, {kDockManufacturer, kDockProduct, dockId});
}

void EmulatedUsbTree::addDevice(HubId hub, unsigned port, UsbDeviceStrings strings)
{
    std::lock_guard lock(mutex_);
    Device device;
    device.strings = std::move(strings);
    attach(hub, port, std::move(device));
}

// Works in three steps so that the bus is called without the lock: reserve the hub port, plug into
// the bus, then note the bus's id on the device. Until the last step the device has no serial port
// id and counts as present.
ftdi::emu::PortId EmulatedUsbTree::plugSerialPort(HubId hub, unsigned port, ftdi::emu::PortSetup setup)
{
    {
        std::lock_guard lock(mutex_);
        if (!locationHasRoom(presentHub(hub).locationId))
            throw std::invalid_argument("hub tree too deep for a location id");
        Device device;
        // The strings are copied here because `setup` is moved into the bus call later.
        device.strings = {setup.manufacturer, setup.description, setup.serialNumber};
        attach(hub, port, std::move(device));
        // locationOf would lock mutex_ a second time, which std::mutex does not allow. attach has
        // already checked the port.
        setup.locationId = locationUnlocked(hub, port);
    }
    std::optional<ftdi::emu::PortId> id;
    try {
        id = bus_.plug(std::move(setup));
    } catch (...) {
        std::lock_guard lock(mutex_);
        // The bus refused the port, so the reservation is undone and the hub port can be used
        // again.
        hubs_[hub].devices.erase(port);
        throw;
    }
    std::lock_guard lock(mutex_);
    // The tree was unlocked during the bus call and may have changed, so the hub and the device
    // are looked up again rather than kept by reference.
    if (Hub* h = findPresentHubMutable(hub); h && h->devices.contains(port))
        h->devices[port].serialPort = id;
    return *id;
}

// The caller must hold mutex_. Both checks come before the assignment, so a throw leaves the hub
// as it was.
EmulatedUsbTree::Device& EmulatedUsbTree::attach(HubId hub, unsigned port, Device device)
{
    Hub& h = presentHub(hub);
    if (port == 0 || port > h.ports)
        throw std::invalid_argument("no such hub port");
    if (h.devices.contains(port))
        throw std::invalid_argument("hub port already taken");
    return h.devices[port] = std::move(device);
}

void EmulatedUsbTree::removeDevice(HubId hub, unsigned port)
{
    // Ids are collected under the lock and unplugged after it is released, since unplugging may
    // run a trigger that uses the tree. An empty port is no error, but a missing hub throws.
    std::vector<ftdi::emu::PortId> serialPorts;
    {
        std::lock_guard lock(mutex_);
        Hub& h = presentHub(hub);
        const auto it = h.devices.find(port);
        if (it == h.devices.end())
            return;
        removeBelow(it->second, serialPorts);
        h.devices.erase(it);
    }
    for (const auto id : serialPorts)
        bus_.unplug(id);
}

// Walks depth first with mutex_ held by the caller. For a dock with two serial ports it marks the
// dock's hub absent and appends both ids to the list.
void EmulatedUsbTree::removeBelow(Device& device, std::vector<ftdi::emu::PortId>& serialPorts)
{
    if (device.serialPort)
        serialPorts.push_back(*device.serialPort);
    if (device.hub) {
        Hub& below = hubs_[*device.hub];
        below.present = false;
        for (auto& [port, d] : below.devices)
            removeBelow(d, serialPorts);
        below.devices.clear();
    }
}

void EmulatedUsbTree::setRawStringDescriptor(HubId hub, unsigned port, std::uint8_t index,
                                             std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    Hub& h = presentHub(hub);
    const auto it = h.devices.find(port);
    if (it == h.devices.end())
        throw std::invalid_argument("no device on that hub port");
    // Too many bytes are cut, not refused. An empty vector still counts as an override: the index
    // is reported and the reply is empty.
    bytes.resize(std::min<std::size_t>(bytes.size(), UsbHub::kMaxDescriptorLength));
    it->second.rawDescriptors[index] = std::move(bytes);
}

// Each fault affects one request: CannotOpen stops openHub but not handles already open, and
// NoPortCount stops portCount while connection still answers. None clears the fault.
void EmulatedUsbTree::setHubFault(HubId hub, HubFault fault)
{
    std::lock_guard lock(mutex_);
    presentHub(hub).fault = fault;
}

std::uint32_t EmulatedUsbTree::locationOf(HubId hub, unsigned port) const
{
    std::lock_guard lock(mutex_);
    return locationUnlocked(hub, port);
}

// The caller must hold mutex_. A removed hub still yields its location because its slot remains,
// and the port is not range-checked here.
std::uint32_t EmulatedUsbTree::locationUnlocked(HubId hub, unsigned port) const
{
    const Hub* h = hub < hubs_.size() ? &hubs_[hub] : nullptr;
    if (!h)
        throw std::invalid_argument("no such hub");
    return (h->locationId << kNibbleBits) | port;
}

std::optional<std::pair<EmulatedUsbTree::HubId, unsigned>> EmulatedUsbTree::portOfLocation(
    std::uint32_t locationId) const
{
    std::lock_guard lock(mutex_);
    // The reverse of locationUnlocked: 0x132 splits into hub location 0x13 and port 2. The port
    // only has to exist on the hub; it may be empty.
    const std::uint32_t hubLocation = locationId >> kNibbleBits;
    const unsigned port = locationId & ((1u << kNibbleBits) - 1);
    for (HubId id = 0; id < hubs_.size(); ++id) {
        const Hub& h = hubs_[id];
        if (h.present && h.locationId == hubLocation && port >= 1 && port <= h.ports)
            return std::pair{id, port};
    }
    return std::nullopt;
}

// Hubs set to CannotOpen are listed as well, so a caller meets that fault in openHub. A tree
// without hubs gives an empty list, not nullopt.
std::optional<std::vector<std::string>> EmulatedUsbTree::hubPaths()
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (HubId id = 0; id < hubs_.size(); ++id)
        if (hubs_[id].present)
            paths.push_back(std::string(kHubPathPrefix) + std::to_string(id));
    return paths;
}

std::unique_ptr<UsbHub> EmulatedUsbTree::openHub(const std::string& path)
{
    std::lock_guard lock(mutex_);
    if (!path.starts_with(kHubPathPrefix))
        return nullptr;
    HubId id = 0;
    try {
        std::size_t used = 0;
        const std::string number = path.substr(kHubPathPrefix.size());
        id = static_cast<HubId>(std::stoul(number, &used));
        // stoul stops at the first character that is no digit, so "usbhub#3x" would otherwise open
        // hub 3.
        if (used != number.size())
            return nullptr;
    } catch (const std::logic_error&) {
        return nullptr;
    }
    const Hub* h = findPresentHub(id);
    if (!h || h->fault == HubFault::CannotOpen)
        return nullptr;
    // The handle holds the id, not a pointer to the hub, because adding hubs can move the vector's
    // elements.
    return std::make_unique<EmulatedUsbHub>(*this, id);
}

std::optional<unsigned> EmulatedUsbTree::portCount(HubId hub) const
{
    std::lock_guard lock(mutex_);
    const Hub* h = findPresentHub(hub);
    if (!h || h->fault == HubFault::NoPortCount)
        return std::nullopt;
    return h->ports;
}

// Calls the bus, so mutex_ must not be held. A device without a serial port id does not depend on
// the bus and counts as present.
bool EmulatedUsbTree::serialPortPresent(std::optional<ftdi::emu::PortId> id) const
{
    return !id || bus_.status(*id).plugged;
}

std::optional<UsbPortConnection> EmulatedUsbTree::connection(HubId hub, unsigned port) const
{
    UsbPortConnection c;
    std::optional<ftdi::emu::PortId> serialPort;
    {
        std::lock_guard lock(mutex_);
        const Hub* h = findPresentHub(hub);
        // nullopt means the request failed; an existing but empty port instead returns its
        // location with no device attached.
        if (!h || port == 0 || port > h->ports)
            return std::nullopt;
        c.locationId = (h->locationId << kNibbleBits) | port;
        const auto it = h->devices.find(port);
        if (it == h->devices.end())
            return c;
        const Device& d = it->second;
        // An index is reported if there is text or a raw override for it, so a test can supply
        // bytes for a string the device lacks.
        const auto index = [&d](std::uint8_t i, const std::string& text) -> std::uint8_t {
            return (!text.empty() || d.rawDescriptors.contains(i)) ? i : 0;
        };
        c.deviceAttached = true;
        c.manufacturerIndex = index(kManufacturerIndex, d.strings.manufacturer);
        c.productIndex = index(kProductIndex, d.strings.product);
        c.serialNumberIndex = index(kSerialNumberIndex, d.strings.serialNumber);
        serialPort = d.serialPort;
    }
    // The bus no longer holds the port, so everything but the location is dropped and the hub port
    // looks empty.
    if (!serialPortPresent(serialPort))
        return UsbPortConnection{.locationId = c.locationId};
    return c;
}

std::optional<std::vector<std::uint8_t>> EmulatedUsbTree::stringDescriptor(HubId hub, unsigned port,
                                                                           std::uint8_t index) const
{
    std::optional<std::vector<std::uint8_t>> reply;
    std::optional<ftdi::emu::PortId> serialPort;
    {
        std::lock_guard lock(mutex_);
        const Hub* h = findPresentHub(hub);
        if (!h)
            return std::nullopt;
        const auto it = h->devices.find(port);
        if (it == h->devices.end())
            return std::nullopt;
        // The reply is built as a copy under the lock, since the device may be removed once it is
        // released.
        reply = descriptorOf(it->second, index);
        serialPort = it->second.serialPort;
    }
    if (!serialPortPresent(serialPort))
        return std::nullopt;
    return reply;
}

std::optional<std::vector<std::uint8_t>> EmulatedUsbTree::descriptorOf(const Device& d, std::uint8_t index)
{
    // Overrides come first, so they can replace the language list or answer indexes above 3.
    if (const auto raw = d.rawDescriptors.find(index); raw != d.rawDescriptors.end())
        return raw->second;
    const std::string* text = nullptr;
    switch (index) {
    case kLanguageListIndex:
        return languageList();
    case kManufacturerIndex:
        text = &d.strings.manufacturer;
        break;
    case kProductIndex:
        text = &d.strings.product;
        break;
    case kSerialNumberIndex:
        text = &d.strings.serialNumber;
        break;
    default:
        return std::nullopt;
    }
    // Matches connection, which reports index 0 for an empty text without an override.
    if (text->empty())
        return std::nullopt;
    return encodeString(*text);
}

unsigned EmulatedUsbTree::depth(HubId hub) const
{
    std::lock_guard lock(mutex_);
    // A removed hub still reports its depth, and an unknown id gives 0. A root hub is at 2, a hub
    // on one of its ports at 3.
    return hub < hubs_.size() ? hubs_[hub].depth : 0;
}

// The throwing lookup, for calls where a missing hub is the caller's mistake. The lock must be
// held, and the reference is good only until a hub is added.
EmulatedUsbTree::Hub& EmulatedUsbTree::presentHub(HubId id)
{
    if (id >= hubs_.size() || !hubs_[id].present)
        throw std::invalid_argument("no such hub");
    return hubs_[id];
}

// The lookup for requests, where a missing hub is an ordinary failed reply; the lock must be held
// here too.
const EmulatedUsbTree::Hub* EmulatedUsbTree::findPresentHub(HubId id) const
{
    return id < hubs_.size() && hubs_[id].present ? &hubs_[id] : nullptr;
}

EmulatedUsbTree::Hub* EmulatedUsbTree::findPresentHubMutable(HubId id)
{
    return id < hubs_.size() && hubs_[id].present ? &hubs_[id] : nullptr;
}

}  // namespace kiv::usb
