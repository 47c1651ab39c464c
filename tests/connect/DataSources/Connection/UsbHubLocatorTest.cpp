/*
 * Checks how loggers are matched to docks from their USB location numbers. Each case gives docks
 * and device ports to place(), which fills a ConnectionManager, lets the locator pair the docks
 * with groups of locations and then reads dock name and slot back from each device. For a docked
 * logger the last hex digit of the location is the slot and the digit before it the hub port of
 * the dock, so 0x131 is slot 1 of a dock on port 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/DataSources/Connection/UsbHubLocator.h"
#include "connect/DataSources/ConnectionManager.h"
#include "tests/connect/DataSources/DeviceListFixture.h"

namespace kiv {
namespace {

using testing_support::addDevice;
using testing_support::PortSpec;

struct Dock {
    std::string identifier;
    unsigned port;
    unsigned depth;
};

struct Placement {
    std::string identifier;
    int slot;
};

// Pairs the docks with the devices and reads back what each device got.
std::vector<Placement> place(const std::vector<Dock>& docks, const std::vector<PortSpec>& ports)
{
    ConnectionManager manager;
    std::vector<AttachedDevice*> devices;
    for (const PortSpec& port : ports)
        devices.push_back(&addDevice(manager, port));
    UsbHubLocator locator;
    for (const Dock& dock : docks)
        locator.addDock(dock.identifier, dock.port, dock.depth);
    // The pairing works on the docks and devices known at this moment, so both have to be added
    // first, and assignSlot below depends on its result.
    locator.assignDocksToLocationGroups(manager);
    std::vector<Placement> placements;
    for (AttachedDevice* device : devices) {
        locator.assignSlot(*device);
        placements.push_back({device->getMotiDockIdentifier(), device->getMotiDockSlotIndex()});
    }
    return placements;
}

void expectPlacements(const std::vector<Placement>& got, const std::vector<Placement>& want)
{
    // A size mismatch ends this helper here, so the loop cannot index past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].identifier, want[i].identifier) << "device " << i;
        EXPECT_EQ(got[i].slot, want[i].slot) << "device " << i;
    }
}

TEST(UsbHubLocator, DockedLoggersGetDockAndSlotDirectOnesDoNot)
{
    // One dock on port 3 with loggers in slots 1 and 2, one logger plugged in directly.
    expectPlacements(place({{"DOCK-A", 3, 2}},
                           {{0, 0x131, "MK700001"}, {1, 0x132, "MK400002"}, {2, 0x21, "MK900003"}}),
                     {{"DOCK-A", 1}, {"DOCK-A", 2}, {"NotDock", 99}});
}

TEST(UsbHubLocator, TwoDocksOnDifferentPortsArePairedByPort)
{
    // The loggers at 0x152 and 0x154 stand in different device lists but share the group 0x15,
    // whose last digit, 5, leads to DOCK-B.
    expectPlacements(place({{"DOCK-A", 3, 2}, {"DOCK-B", 5, 2}},
                           {{0, 0x131, "MK700001"}, {0, 0x152, "MK700002"}, {1, 0x154, "MK400003"}}),
                     {{"DOCK-A", 1}, {"DOCK-B", 2}, {"DOCK-B", 4}});
}

TEST(UsbHubLocator, TwoDocksOnTheSamePortNumberArePairedByHubDepth)
{
    // Both docks hang from port 3 of their hubs: the shallower hub's dock takes the
    // group with the smaller key.
    expectPlacements(place({{"DOCK-DEEP", 3, 3}, {"DOCK-SHALLOW", 3, 2}},
                           {{0, 0x131, "MK700001"}, {2, 0x232, "MK900002"}}),
                     {{"DOCK-SHALLOW", 1}, {"DOCK-DEEP", 2}});
}

TEST(UsbHubLocator, GroupWithoutDockKeepsItsPortAsSlot)
{
    // Location 0x135 lies behind port 3 while the dock is on port 4. The device reads 5, its own
    // last digit, and not the 99 of a logger plugged in directly.
    expectPlacements(place({{"DOCK-A", 4, 2}}, {{0, 0x135, "MK700001"}}), {{"NotDock", 5}});
}

TEST(UsbHubLocator, LoggersOfEveryVisitedListCountInThePairing)
{
    // The mK3 logger's group (0x2, the smallest) is dropped as the direct one, which leaves
    // the Micro's group to the dock.
    ConnectionManager manager;
    addDevice(manager, {ConnectionManager::SLOT_MK3_B, 0x21, "MK300001"});
    AttachedDevice& micro = addDevice(manager, {0, 0x133, "MK700002"});
    UsbHubLocator locator;
    locator.addDock("DOCK-A", 3, 2);
    locator.assignDocksToLocationGroups(manager);
    locator.assignSlot(micro);
    EXPECT_EQ(micro.getMotiDockIdentifier(), "DOCK-A");
    EXPECT_EQ(micro.getMotiDockSlotIndex(), 3);
    EXPECT_EQ(locator.getMotiDockIdentifier(0x21), "NotDock");
}

TEST(UsbHubLocator, WithoutDocksNothingIsGrouped)
{
    ConnectionManager manager;
    addDevice(manager, {0, 0x131, "MK700001"});
    UsbHubLocator locator;
    locator.assignDocksToLocationGroups(manager);
    EXPECT_TRUE(locator.locationGroups.empty());
    EXPECT_FALSE(locator.hasDocks());
}

TEST(UsbHubLocator, DockIdentifiersAreSortedByBytes)
{
    UsbHubLocator locator;
    locator.addDock("b", 1, 1);
    locator.addDock("B", 2, 1);
    locator.addDock("\xC3\xA9", 3, 1);
    locator.addDock("a", 4, 1);
    // Bytes compare as unsigned values: B is 0x42, a is 0x61, b is 0x62 and the two-byte letter
    // starts with 0xC3. Taken as signed, 0xC3 would be negative and sort first.
    EXPECT_EQ(locator.getSortedDockIdentifiers(),
              (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
}

}  // namespace
}  // namespace kiv
