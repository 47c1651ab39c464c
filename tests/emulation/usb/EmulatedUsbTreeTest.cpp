/*
 * Checks an emulated USB tree from the sides a program sees it: location ids on the serial bus,
 * hubs read through `UsbHubAccess`, and the FT_ driver calls. A test starts with a root hub and
 * hands the id it gets to the calls that hang hubs, docks, devices and loggers below it.
 * `findDocks` then walks the hubs as a client would, with `decode` turning raw descriptors into
 * text. Bus, tree and clock come from one machine per test, so what is plugged into or removed
 * from the tree shows on the bus.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "emulation/EmulatedMachine.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv::usb {
namespace {

using ftdi::emu::PortSetup;

// Decodes a string descriptor the strict way a dock finder must: the count matches the
// length byte, the length is even, the type is a string. Empty on anything else.
std::string decode(const std::optional<std::vector<std::uint8_t>>& reply)
{
    // The size test must come first: the later ones read bytes 0 and 1.
    if (!reply || reply->size() < 2 || (*reply)[1] != UsbHub::kStringDescriptorType || (*reply)[0] != reply->size() ||
        (*reply)[0] % 2 != 0)
        return {};
    std::string text;
    // Text starts after length and type, two bytes a character, low byte first: {4, 3, 'K', 0}
    // gives "K".
    for (std::size_t i = 2; i + 1 < reply->size(); i += 2) {
        const unsigned unit = (*reply)[i] | ((*reply)[i + 1] << 8);
        // Not empty, so a caller can tell foreign text from a malformed reply; neither equals a
        // dock's maker or product.
        if (unit >= 0x80)
            return "<non-ascii>";
        text.push_back(static_cast<char>(unit));
    }
    return text;
}

struct DockSeen {
    unsigned port;
    unsigned depth;
};

// What the docking-station walk gathers: every maker's dock on every hub port.
std::map<std::string, DockSeen> findDocks(UsbHubAccess& access)
{
    // Keyed by serial number: docks with equal serials, or with serials that decode to nothing,
    // would share one entry and the last one read would stay.
    std::map<std::string, DockSeen> docks;
    const auto paths = access.hubPaths();
    if (!paths)
        return docks;
    for (const std::string& path : *paths) {
        const auto hub = access.openHub(path);
        if (!hub)
            continue;
        const auto ports = hub->portCount();
        // Ports count from 1. A hub that gives no port count skips the loop, and the walk goes on
        // with the next hub.
        for (unsigned p = 1; ports && p <= *ports; ++p) {
            const auto c = hub->connection(p);
            // Index 0 means no maker string; asking for it would return the language table instead
            // of a name.
            if (!c || c->manufacturerIndex == 0)
                continue;
            if (decode(hub->stringDescriptor(p, c->manufacturerIndex, 0x0409)) != "KIV Technologies Ltd" ||
                decode(hub->stringDescriptor(p, c->productIndex, 0x0409)) != "motiDOCK")
                continue;
            // The depth is that of the hub the dock is plugged into, not of the dock's own hub.
            docks[decode(hub->stringDescriptor(p, c->serialNumberIndex, 0x0409))] = {p, hub->depth()};
        }
    }
    return docks;
}

class EmulatedUsbTreeTest : public ::testing::Test {
protected:
    static PortSetup logger(const std::string& serial)
    {
        PortSetup s;
        s.serialNumber = serial;
        s.description = "KIV18_motiKIV";
        return s;
    }
    // Location ids in the bus's index order, ending at the first index without a port.
    std::vector<std::uint32_t> busLocations()
    {
        std::vector<std::uint32_t> out;
        for (int i = 0; auto id = bus.portAt(i); ++i)
            out.push_back(bus.status(*id).locationId);
        return out;
    }

    // Must stay the first member: the references below bind to its parts, and members are
    // initialised in declaration order.
    emulation::EmulatedMachine machine;
    platform::VirtualClock& clock = machine.clock();
    ftdi::emu::EmulatedBus& bus = machine.bus();
    EmulatedUsbTree& tree = machine.tree();
};

// Each level adds one hex digit to the location: root hub 1, dock on port 3, logger on port 1 of
// the dock gives 0x131. A logger straight on root port 2 gets 0x12, and is listed last because it
// was plugged last.
TEST_F(EmulatedUsbTreeTest, DockedAndDirectLoggersGetTheLocationsOfTheirHubPorts)
{
    const auto root = tree.addRootHub(1, 4);
    const auto dock = tree.addDock(root, 3, "D0001", 4);
    tree.plugSerialPort(dock, 1, logger("mK4uCp_000001"));
    tree.plugSerialPort(dock, 2, logger("mK4uCp_000002"));
    tree.plugSerialPort(root, 2, logger("mK4uCp_000003"));
    EXPECT_EQ(busLocations(), (std::vector<std::uint32_t>{0x131, 0x132, 0x12}));
    // The way back: the last digit is the port, the digits before it are the hub.
    EXPECT_EQ(tree.portOfLocation(0x132), (std::pair{dock, 2u}));
    EXPECT_EQ(tree.portOfLocation(0x12), (std::pair{root, 2u}));
    EXPECT_EQ(tree.portOfLocation(0x99), std::nullopt);

    const auto docks = findDocks(tree);
    ASSERT_EQ(docks.size(), 1u);
    EXPECT_EQ(docks.at("D0001").port, 3u);
    EXPECT_EQ(docks.at("D0001").depth, EmulatedUsbTree::kRootHubDepth);
}

TEST_F(EmulatedUsbTreeTest, HubPortsReportTheirDevicesAndLocations)
{
    const auto root = tree.addRootHub(2, 3);
    tree.addDevice(root, 1, {"Other Maker", "Keyboard", ""});
    tree.plugSerialPort(root, 3, logger("mK4uC_000009"));
    const auto paths = tree.hubPaths();
    ASSERT_TRUE(paths);
    ASSERT_EQ(paths->size(), 1u);
    const auto hub = tree.openHub(paths->front());
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->portCount(), 3u);

    const auto keyboard = hub->connection(1);
    ASSERT_TRUE(keyboard);
    EXPECT_TRUE(keyboard->deviceAttached);
    EXPECT_NE(keyboard->productIndex, 0);
    EXPECT_EQ(keyboard->serialNumberIndex, 0) << "no serial string, no index";
    EXPECT_EQ(keyboard->locationId, 0x21u);
    EXPECT_EQ(decode(hub->stringDescriptor(1, keyboard->productIndex, 0x0409)), "Keyboard");

    const auto empty = hub->connection(2);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->deviceAttached);
    // A free port still answers `connection`, with nothing attached, but has no strings. Port
    // numbers outside 1 to 3 get no answer at all.
    EXPECT_EQ(hub->stringDescriptor(2, 1, 0x0409), std::nullopt);
    EXPECT_EQ(hub->connection(4), std::nullopt);
    EXPECT_EQ(hub->connection(0), std::nullopt);

    const auto serial = hub->connection(3);
    ASSERT_TRUE(serial && serial->deviceAttached);
    EXPECT_EQ(decode(hub->stringDescriptor(3, serial->serialNumberIndex, 0x0409)), "mK4uC_000009");
    EXPECT_EQ(decode(hub->stringDescriptor(3, serial->productIndex, 0x0409)), "KIV18_motiKIV");
    // Index 0 is the language table: 4 bytes, type 3, then 0x0409 low byte first, the language the
    // other requests use.
    EXPECT_EQ(hub->stringDescriptor(3, 0, 0), (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
}

// Every port but the first differs from a real dock in one respect: another product, the wrong
// case, no maker, or a malformed descriptor.
TEST_F(EmulatedUsbTreeTest, OnlyTheMakersDocksAreFoundAmongLookalikes)
{
    const auto root = tree.addRootHub(1, 7);
    tree.addDock(root, 1, "D-GOOD", 4);
    tree.addHub(root, 2, 4, {"KIV Technologies Ltd", "motiHUB", "H1"});
    tree.addHub(root, 3, 4, {"KIV Technologies Ltd", "motidock", "H2"});
    tree.addDevice(root, 4, {"KIV Technologies Ltd", "KIV18_motiKIV", "S1"});
    tree.addHub(root, 5, 4, {"", "motiDOCK", "H3"});
    // The replacement product string has 2 header bytes, 16 for "motiDOCK" and 1 stray: 19, as its
    // length byte says. Only the test for an even length can refuse it.
    tree.addDock(root, 6, "D-ODD", 4);
    // Odd length: one stray byte after the text.
    tree.setRawStringDescriptor(root, 6, 2, {19, 3, 'm', 0, 'o', 0, 't', 0, 'i', 0, 'D', 0, 'O', 0, 'C', 0, 'K', 0, 0});
    tree.addDock(root, 7, "D-BADTYPE", 4);
    // Length byte and size agree and are even, so the type, 4 instead of 3, is what makes `decode`
    // return nothing.
    tree.setRawStringDescriptor(root, 7, 1, {4, 4, 'K', 0});
    const auto docks = findDocks(tree);
    ASSERT_EQ(docks.size(), 1u);
    EXPECT_TRUE(docks.contains("D-GOOD"));
}

// Both docks sit on port 2, so only the depth tells them apart. D-B hangs one hub lower: root 1,
// outer hub on port 1, dock on port 2, logger on port 4 gives 0x1124, against 0x121 below D-A.
TEST_F(EmulatedUsbTreeTest, DocksOnSamePortNumberAtDifferentDepths)
{
    const auto root = tree.addRootHub(1, 4);
    const auto outer = tree.addHub(root, 1, 4);
    const auto first = tree.addDock(root, 2, "D-A", 4);
    const auto second = tree.addDock(outer, 2, "D-B", 4);
    tree.plugSerialPort(first, 1, logger("mK4uCp_000001"));
    tree.plugSerialPort(second, 4, logger("mK4uCp_000002"));
    const auto docks = findDocks(tree);
    ASSERT_EQ(docks.size(), 2u);
    EXPECT_EQ(docks.at("D-A").depth + 1, docks.at("D-B").depth);
    EXPECT_EQ(docks.at("D-A").port, docks.at("D-B").port);
    EXPECT_EQ(busLocations(), (std::vector<std::uint32_t>{0x121, 0x1124}));
}

TEST_F(EmulatedUsbTreeTest, HubsThatFailContributeNothing)
{
    const auto root = tree.addRootHub(1, 4);
    const auto closed = tree.addHub(root, 1, 4);
    const auto mute = tree.addHub(root, 2, 4);
    tree.addDock(closed, 1, "D-1", 4);
    tree.addDock(mute, 1, "D-2", 4);
    tree.addDock(root, 3, "D-3", 4);
    // The two faults stop the walk at different points: one hub never opens, the other opens but
    // gives no port count. The docks behind them stay plugged in but go unseen, leaving one of
    // three.
    tree.setHubFault(closed, EmulatedUsbTree::HubFault::CannotOpen);
    tree.setHubFault(mute, EmulatedUsbTree::HubFault::NoPortCount);
    const auto docks = findDocks(tree);
    EXPECT_EQ(docks.size(), 3u - 2u);
    EXPECT_TRUE(docks.contains("D-3"));
    EXPECT_EQ(tree.openHub("usbhub#x"), nullptr);
    EXPECT_EQ(tree.openHub("elsewhere"), nullptr);
}

TEST_F(EmulatedUsbTreeTest, RemovingADockUnplugsItsLoggersFromTheBus)
{
    const auto root = tree.addRootHub(1, 4);
    const auto dock = tree.addDock(root, 3, "D0001", 4);
    tree.plugSerialPort(dock, 1, logger("mK4uCp_000001"));
    tree.plugSerialPort(root, 1, logger("mK4uCp_000002"));
    const auto paths = tree.hubPaths();
    ASSERT_EQ(paths->size(), 2u);
    // Opened before the removal so that the object outlives its dock. The last path is the dock's,
    // as the root hub is listed first.
    const auto openedDock = tree.openHub(paths->back());
    tree.removeDevice(root, 3);
    EXPECT_EQ(busLocations(), std::vector<std::uint32_t>{0x11});
    EXPECT_EQ(tree.hubPaths()->size(), 1u);
    EXPECT_EQ(openedDock->portCount(), std::nullopt) << "a hub opened before it went away answers nothing";
    EXPECT_TRUE(findDocks(tree).empty());
}

// The hub object is opened while the port is away and asked again after its return: it must report
// the present state, not the one at opening. The absence passes on the virtual clock, without a
// real wait.
TEST_F(EmulatedUsbTreeTest, ASerialPortAwayForARecycleShowsAsAnEmptyHubPort)
{
    const auto root = tree.addRootHub(1, 4);
    tree.plugSerialPort(root, 2, logger("mK4uCp_000001"));
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    ASSERT_EQ(FT_CyclePort(h), FT_OK);
    const auto hub = tree.openHub(tree.hubPaths()->front());
    EXPECT_FALSE(hub->connection(2)->deviceAttached);
    clock.advance(ftdi::emu::EmulatedBus::kDefaultCycleAbsence);
    std::uint32_t count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(hub->connection(2)->deviceAttached);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(EmulatedUsbTreeTest, TreeRefusesImpossiblePlacements)
{
    const auto root = tree.addRootHub(1, 4);
    // A root hub number takes one hex digit of the location, so 16 does not fit.
    EXPECT_THROW(tree.addRootHub(16, 4), std::invalid_argument);
    EXPECT_THROW(tree.addDevice(root, 5, {"a", "b", "c"}), std::invalid_argument);
    tree.addDevice(root, 1, {"a", "b", "c"});
    EXPECT_THROW(tree.addDevice(root, 1, {"a", "b", "c"}), std::invalid_argument);
    EXPECT_THROW(tree.plugSerialPort(root, 1, logger("mK4uCp_1")), std::invalid_argument);
    // The refused logger must not be left on the bus without a place in the tree.
    EXPECT_EQ(bus.portCount(), 0u);
    // Port 2 is free and the other settings are as before, so the 17-character serial number is
    // the cause. The port must stay empty afterwards.
    EXPECT_THROW(tree.plugSerialPort(root, 2, logger("mK4uCp_1234567890")), std::invalid_argument);
    EXPECT_FALSE(tree.openHub(tree.hubPaths()->front())->connection(2)->deviceAttached);
    // The first hub goes on port 2, since port 1 holds a device; the others go on port 1. Root and
    // six hubs use seven hex digits, 0x1211111. A further hub would take the eighth and last digit
    // of the 32-bit id, with none left for its own ports.
    auto hub = root;
    for (int depth = 0; depth < 6; ++depth)
        hub = tree.addHub(hub, 1 + (depth == 0), 4);
    EXPECT_THROW(tree.addHub(hub, 1, 4), std::invalid_argument) << "a location id holds eight levels";
}

}  // namespace
}  // namespace kiv::usb
