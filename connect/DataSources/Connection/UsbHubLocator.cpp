/*
 * Reads string descriptors through the USB hubs to find docks, then matches the docks to location
 * groups taken from the attached devices. The devices must therefore be listed in the manager
 * before enumerateUsbHubLocations runs, and assignSlot gives useful answers only after it.
 * dockPorts and dockHubDepths share the dock identifier as key and are filled together;
 * locationGroups holds the result that the lookups read. Failed hub or descriptor requests are
 * passed over, so one unreadable hub does not stop the search.
 */
#include "connect/DataSources/Connection/UsbHubLocator.h"

#include <boost/locale/encoding_utf.hpp>
#include <memory>
#include <optional>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/usb/UsbHub.h"
#include "platform/usb/UsbHubAccess.h"

namespace kiv {

namespace {
constexpr unsigned kGroupShift = 4;
constexpr std::uint32_t kPortMask = 0xF;

// Location 0x213 lies in group 0x21; the 3 that is shifted out is the port on that hub.
std::uint32_t locationGroupOf(std::uint32_t locationId)
{
    return locationId >> kGroupShift;
}

// Group 0x21 gives port 1, the port its hub is plugged into.
unsigned portOfGroup(std::uint32_t group)
{
    return static_cast<unsigned>(group & kPortMask);
}

// String descriptor 0 lists the language ids the device offers.
constexpr std::uint8_t kLanguageListIndex = 0;
// The first byte holds the descriptor's whole length, the second its type.
constexpr std::size_t kDescriptorHeaderBytes = 2;
// A language list of exactly one id: the header and one 16-bit entry.
constexpr std::size_t kSingleLanguageLength = kDescriptorHeaderBytes + 2;

// A string descriptor whose length byte matches what came back, of even length and of the
// string type; nullopt for anything else.
std::optional<std::vector<std::uint8_t>> checkedDescriptor(
    const std::optional<std::vector<std::uint8_t>>& reply)
{
    if (!reply || reply->size() < kDescriptorHeaderBytes)
        return std::nullopt;
    const std::vector<std::uint8_t>& bytes = *reply;
    const std::size_t length = bytes[0];
    if (bytes[1] != usb::UsbHub::kStringDescriptorType || length != bytes.size() || length % 2 != 0)
        return std::nullopt;
    return bytes;
}

// Yields 0 unless the device offers exactly one language. The id is stored low byte first: the
// list 04 03 09 04 gives 0x0409.
std::uint16_t languageIdOf(usb::UsbHub& hub, unsigned port)
{
    const auto list = checkedDescriptor(hub.stringDescriptor(port, kLanguageListIndex, 0));
    if (!list || list->size() != kSingleLanguageLength)
        return 0;
    return static_cast<std::uint16_t>((*list)[2] | ((*list)[3] << 8));
}
}  // namespace

void UsbHubLocator::enumerateUsbHubLocations(ConnectionManager& manager)
{
    dockHubDepths.clear();
    dockPorts.clear();
    usb::UsbHubAccess& access = usb::hubAccess();
    if (const auto paths = access.hubPaths()) {
        for (const std::string& path : *paths) {
            const std::unique_ptr<usb::UsbHub> hub = access.openHub(path);
            if (!hub)
                continue;
            if (const auto ports = hub->portCount())
                examineHubPorts(*hub, *ports);
        }
    }
    assignDocksToLocationGroups(manager);
}

void UsbHubLocator::examineHubPorts(usb::UsbHub& hub, unsigned ports)
{
    for (unsigned port = 1; port <= ports; ++port) {
        const auto connection = hub.connection(port);
        // Index 0 means that the device has no such string, so there is no maker's name to
        // compare.
        if (!connection || connection->manufacturerIndex == 0)
            continue;
        const std::uint16_t language = languageIdOf(hub, port);
        // The maker's name is asked for before the product, so other devices cost no further text
        // requests.
        if (getStringDescriptor(hub, port, connection->manufacturerIndex, language) != kDockManufacturer)
            continue;
        if (getStringDescriptor(hub, port, connection->productIndex, language) != kDockProduct)
            continue;
        const unsigned depth = hub.depth();
        addDock(getStringDescriptor(hub, port, connection->serialNumberIndex, language), port, depth);
    }
}

std::string UsbHubLocator::getStringDescriptor(usb::UsbHub& hub, unsigned port, std::uint8_t index,
                                               std::uint16_t languageId)
{
    const auto bytes = checkedDescriptor(hub.stringDescriptor(port, index, languageId));
    if (!bytes)
        return {};
    // After the header the text is UTF-16, low byte first: the pair 4B 00 is the letter K. An
    // empty text has the header alone and gives an empty string.
    std::u16string units;
    for (std::size_t i = kDescriptorHeaderBytes; i + 1 < bytes->size(); i += 2)
        units.push_back(static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8)));
    return boost::locale::conv::utf_to_utf<char>(units);
}

void UsbHubLocator::addDock(const std::string& identifier, unsigned port, unsigned hubDepth)
{
    dockPorts[identifier] = port;
    dockHubDepths[identifier] = hubDepth;
}

void UsbHubLocator::assignDocksToLocationGroups(ConnectionManager& manager)
{
    // Without docks no groups are recorded here, and the pairing below has nothing to work on.
    if (dockPorts.empty())
        return;
    // Devices in the same hub share a key, so each group is entered once however many loggers it
    // holds. A group that no dock claims below keeps kNotDock.
    manager.forEachDevice(
        [this](AttachedDevice& device) { locationGroups[locationGroupOf(device.locationId)] = kNotDock; });

    // The ports are counted before any pairing, because a port number alone settles the match only
    // when a single dock has it.
    std::map<unsigned, int> docksPerPort;
    for (const auto& [identifier, port] : dockPorts)
        ++docksPerPort[port];

    // More groups than docks: the groups with the smallest keys are taken to be the
    // loggers plugged in directly.
    while (locationGroups.size() > dockPorts.size())
        locationGroups.erase(locationGroups.begin());

    for (const auto& [identifier, port] : dockPorts) {
        // This runs once for each dock on the shared port; the repeats work from the same maps and
        // give the same pairing.
        if (docksPerPort[port] >= 2) {
            assignDocksSharingPort(port);
            continue;
        }
        for (auto& [group, dock] : locationGroups) {
            if (portOfGroup(group) == port)
                dock = identifier;
        }
    }
}

void UsbHubLocator::assignDocksSharingPort(unsigned port)
{
    // Docks on the same port number of different hubs are told apart by how deep their
    // hub sits: the k-th group (by key) with that port gets the k-th dock by depth.
    std::map<unsigned, std::string> docksByDepth;
    for (const auto& [identifier, dockPort] : dockPorts) {
        if (dockPort == port)
            docksByDepth[dockHubDepths[identifier]] = identifier;
    }
    // With docks at depths 2 and 3 on port 2, and groups 0x12 and 0x122, group 0x12 gets the dock
    // at depth 2 and 0x122 the one at depth 3.
    auto next = docksByDepth.begin();
    for (auto& [group, dock] : locationGroups) {
        if (portOfGroup(group) != port)
            continue;
        // Groups left over once the docks run out keep the text they had.
        if (next == docksByDepth.end())
            break;
        dock = next->second;
        ++next;
    }
}

std::string UsbHubLocator::getMotiDockIdentifier(std::uint32_t locationId) const
{
    // Looked up with find, since indexing the map would add a group for an unknown location.
    const auto found = locationGroups.find(locationGroupOf(locationId));
    return found == locationGroups.end() ? std::string(kNotDock) : found->second;
}

void UsbHubLocator::assignSlot(AttachedDevice& device) const
{
    // A group that was erased as plugged in directly, or never recorded, is not in the map, so its
    // devices get the outside slot.
    const bool grouped = locationGroups.count(locationGroupOf(device.locationId)) > 0;
    device.motiDockSlotIndex =
        grouped ? static_cast<int>(device.locationId & kPortMask) : AttachedDevice::kOutsideDockSlot;
    device.motiDockIdentifier = getMotiDockIdentifier(device.locationId);
}

std::vector<std::string> UsbHubLocator::getSortedDockIdentifiers() const
{
    std::vector<std::string> identifiers;
    // The map is ordered by identifier, so no separate sort is needed.
    for (const auto& [identifier, port] : dockPorts)
        identifiers.push_back(identifier);
    return identifiers;
}

}  // namespace kiv
