/*
 * Pins down how ConnectionManager arranges its device lists and what it does to the devices in
 * them. The cases fill the lists through addDevice, which needs no bus, and then look at the
 * classes and headers of new devices, at lookup by slot and index, at the visiting order, at
 * cleaning up and at the start of a download. A slot is a position in the manager and a list type
 * is the family held there; the two numbers differ from slot 5 on, so they must not be mixed up.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice_LapTAC.h"
#include "connect/DataSources/AttachedDevice_MK4.h"
#include "connect/DataSources/AttachedDevice_MK4Plus.h"
#include "connect/DataSources/AttachedDevice_Micro.h"
#include "connect/DataSources/AttachedDevice_ROQ.h"
#include "connect/DataSources/AttachedDevice_Unknown.h"
#include "connect/DataSources/AttachedDevice_mK3.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo_LapTAC.h"
#include "connect/DataSources/RecordingInfo_MK4.h"
#include "connect/DataSources/RecordingInfo_MK4Plus.h"
#include "connect/DataSources/RecordingInfo_Micro.h"
#include "connect/DataSources/RecordingInfo_ROQ.h"
#include "connect/DataSources/RecordingInfo_mK3.h"
#include "core/parse/LoggerModels.h"
#include "tests/connect/DataSources/DeviceListFixture.h"

namespace kiv {
namespace {

using testing_support::addDevice;

TEST(ConnectionManager, SlotsHoldTheirFamilies)
{
    ConnectionManager manager;
    // Slots 0 to 4 have a list type equal to their number, but slots 5 and 6 both hold type 6 and
    // slot 7 holds type 7.
    const int expected[ConnectionManager::kNumSlots] = {0, 1, 2, 3, 4, 6, 6, 7};
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot)
        EXPECT_EQ(manager.getList(slot).getListType(), expected[slot]) << "slot " << slot;
    // Equal types could also come from one list handed out twice; the addresses show that the two
    // slots own separate lists.
    EXPECT_NE(&manager.getList(5), &manager.getList(6));
}

// Casting pointers gives null on a mismatch instead of throwing. A class derived from Device or
// Info passes as well, so a caller that must rule out a relative has to test for it separately.
template <class Device, class Info>
bool isOf(AttachedDevice& device)
{
    return dynamic_cast<Device*>(&device) != nullptr && dynamic_cast<Info*>(&device.getRecordingInfo()) != nullptr;
}

bool hasFamilyClasses(int slot, AttachedDevice& device)
{
    switch (slot) {
    case ConnectionManager::SLOT_MICRO:
        // The second test makes sure that the recording info is not an MK4 one, nor derived from
        // it, which isOf alone would not notice.
        return isOf<AttachedDevice_Micro, RecordingInfo_Micro>(device)
            && dynamic_cast<RecordingInfo_MK4*>(&device.getRecordingInfo()) == nullptr;
    case ConnectionManager::SLOT_MK4:
        return isOf<AttachedDevice_MK4, RecordingInfo_MK4>(device);
    case ConnectionManager::SLOT_MK4PLUS:
        return isOf<AttachedDevice_MK4Plus, RecordingInfo_MK4Plus>(device);
    case ConnectionManager::SLOT_ROQ:
        return isOf<AttachedDevice_ROQ, RecordingInfo_ROQ>(device);
    case ConnectionManager::SLOT_LAPTAC:
        return isOf<AttachedDevice_LapTAC, RecordingInfo_LapTAC>(device);
    case ConnectionManager::SLOT_UNKNOWN:
        // A device of unknown family has a class of its own but shares the recording info class of
        // the mK3.
        return isOf<AttachedDevice_Unknown, RecordingInfo_mK3>(device);
    default:
        return isOf<AttachedDevice_mK3, RecordingInfo_mK3>(device);
    }
}

TEST(ConnectionManager, NewDevicesCarryTheirFamilyHeader)
{
    // The expected header numbers are written out per slot. The device type is not the slot: slots
    // 1 and 3 both carry type 4 and are told apart by the device codes 16 and 41. The unknown
    // family has -1 for both but still a payload of 252.
    const struct {
        int slot;
        int deviceType;
        int deviceCode;
        int payload;
    } cases[] = {{0, 7, 15, 252}, {1, 4, 16, 252}, {2, 9, 18, 240}, {3, 4, 41, 0},
                 {4, 6, 6, 0},    {5, 3, 12, 252}, {7, -1, -1, 252}};
    ConnectionManager manager;
    for (const auto& c : cases) {
        // The serial text is the same in every case, so the differences between the devices come
        // from the list that took them in.
        AttachedDevice& device = addDevice(manager, {c.slot, 0x11, "MK400001"});
        EXPECT_TRUE(hasFamilyClasses(c.slot, device)) << "slot " << c.slot;
        const DatxHeader header = device.getHeader();
        EXPECT_EQ(header.deviceType, c.deviceType) << "slot " << c.slot;
        EXPECT_EQ(header.deviceCode, c.deviceCode) << "slot " << c.slot;
        EXPECT_EQ(header.payloadBytesPerSector, c.payload) << "slot " << c.slot;
    }
}

// The table of logger models names the list of each family; the manager must hold it there.
TEST(ConnectionManager, EachFamilyListStandsInTheSlotItsModelsName)
{
    ConnectionManager manager;
    for (const LoggerModel& model : LoggerModels::all()) {
        if (model.family == KIV_DEVICE_UNKNOWN)
            continue;
        EXPECT_EQ(manager.getList(model.listSlot).getListType(), model.family) << model.name;
    }
}

TEST(ConnectionManager, GetDeviceThrowsPastTheEndOfItsList)
{
    ConnectionManager manager;
    addDevice(manager, {ConnectionManager::SLOT_MK4, 0x11, "MK400001"});
    AttachedDevice& last = addDevice(manager, {ConnectionManager::SLOT_MK4, 0x12, "MK400002"});
    EXPECT_EQ(&manager.getDevice(ConnectionManager::SLOT_MK4, 1), &last);
    // EXPECT_THROW checks the type alone; the try block is there to compare the message too.
    // Without the ADD_FAILURE a call that returned normally would pass unnoticed.
    try {
        manager.getDevice(ConnectionManager::SLOT_MK4, 2);
        ADD_FAILURE() << "no exception";
    } catch (const ConnectionManager::InvalidDeviceIndex& e) {
        EXPECT_STREQ(e.what(), "Invalid device index");
    }
    // Index 0 is already past the end of an empty list.
    EXPECT_THROW(manager.getDevice(ConnectionManager::SLOT_MICRO, 0), ConnectionManager::InvalidDeviceIndex);
}

TEST(ConnectionManager, VisitsSlotsZeroToSixButCountsAllEight)
{
    ConnectionManager manager;
    // The mK3 logger is added first and still visited last, because the order follows the slots
    // and not the time of arrival.
    addDevice(manager, {ConnectionManager::SLOT_MK3_B, 0x11, "MK300001"});
    addDevice(manager, {ConnectionManager::SLOT_MICRO, 0x12, "MK700001"});
    addDevice(manager, {ConnectionManager::SLOT_MICRO, 0x13, "MK700002"});
    addDevice(manager, {ConnectionManager::SLOT_UNKNOWN, 0x14, "MK000001"});

    std::vector<std::tuple<int, unsigned, std::uint32_t>> visited;
    manager.forEachDeviceWithIndex([&](int slot, unsigned index, AttachedDevice& device) {
        visited.emplace_back(slot, index, device.getLocationId());
    });
    // The index starts again at 0 in each list, so slot and index together name a device. The
    // unknown logger at 0x14 is missing, as slot 7 is not visited.
    EXPECT_EQ(visited, (std::vector<std::tuple<int, unsigned, std::uint32_t>>{
                           {0, 0, 0x12}, {0, 1, 0x13}, {6, 0, 0x11}}));

    int devices = 0;
    manager.forEachDevice([&](AttachedDevice&) { ++devices; });
    EXPECT_EQ(devices, 3);
    int lists = 0;
    manager.forEachList([&](AttachedDeviceList&) { ++lists; });
    // Empty lists are visited too: seven lists, though just two of them hold devices the visit
    // reaches.
    EXPECT_EQ(lists, 7);
    int unknown = 0;
    // Asking for a slot by number does reach slot 7, and getNumDevices counts it, hence 4 devices
    // against the 3 visited.
    manager.forEachDeviceOfType(ConnectionManager::SLOT_UNKNOWN, [&](AttachedDevice&) { ++unknown; });
    EXPECT_EQ(unknown, 1);
    EXPECT_EQ(manager.getNumDevices(), 4);
}

TEST(ConnectionManager, DisconnectAllEmptiesEveryListAndClearsTheCancelFlag)
{
    ConnectionManager manager;
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot)
        addDevice(manager, {slot, 0x10u + static_cast<unsigned>(slot), "MK40000" + std::to_string(slot)});
    manager.cancelRequested = true;
    // The observer has to exist before disconnectAll runs, or the message would go by unseen.
    log::ScopedObserver observer;
    manager.disconnectAll();
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Clean up existing connections"));
    EXPECT_EQ(manager.getNumDevices(), 0);
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot)
        EXPECT_EQ(manager.getNumDevicesOfType(slot), 0);
    EXPECT_FALSE(manager.isCancelRequested());

    // A second call finds nothing to disconnect and must leave the empty lists as they are.
    manager.disconnectAll();
    EXPECT_EQ(manager.getNumDevices(), 0);
}

TEST(ConnectionManager, DeviceWithoutOpenPortIsNeverPutIntoDownloadMode)
{
    ConnectionManager manager;
    AttachedDevice& device = addDevice(manager, {ConnectionManager::SLOT_UNKNOWN, 0x11, "MK400001"});
    // From here the device is given every sign of a logger that has been connected and read, so
    // that the attempt below gets as far as the port, which was never opened.
    device.getRecordingInfo().setup(device.getHeader());
    device.setFtdiConnected(true);
    device.setKivConnected(true);
    device.setDeviceInfoRead(true);
    device.setRecordingInfoRead(true);
    device.prepareRecordingDownloads();
    // The state must still be untouched here, otherwise the FAILED below could stem from the
    // preparation and not from the attempt.
    ASSERT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_NONE);

    log::ScopedObserver observer;
    manager.getList(ConnectionManager::SLOT_UNKNOWN).setupNextRecordingsForDownload();
    EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_FAILED);
    EXPECT_TRUE(observer.contains(log::Level::WARNING,
                                  "Failed to setup device " + device.getSerialNumber() + " for download"));

    // Clearing drops the first warning, so the empty log shows that the second pass leaves the
    // failed device alone and does not try it again.
    observer.clear();
    manager.getList(ConnectionManager::SLOT_UNKNOWN).setupNextRecordingsForDownload();
    EXPECT_TRUE(observer.messages().empty());
}

}  // namespace
}  // namespace kiv
