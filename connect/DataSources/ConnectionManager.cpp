/*
 * Owns one device list per slot and drives the connection stages over them. Each stage object
 * lives for a single call and works on the devices held in the lists, so stage 0 has to come first
 * and the rest follow in number order. cancelRequested ties the stages together: it is handed to
 * the later stages, and once it is set, those that test it return without doing anything.
 * disconnectAll closes the ports, empties the lists and resets the flags, ready for another
 * connection.
 */
#include "connect/DataSources/ConnectionManager.h"

#include <utility>

#include "base/Log.h"
#include "connect/DataSources/AttachedDeviceList_LapTACs.h"
#include "connect/DataSources/AttachedDeviceList_MK4Plusses.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/AttachedDeviceList_Micros.h"
#include "connect/DataSources/AttachedDeviceList_ROQs.h"
#include "connect/DataSources/AttachedDeviceList_Unknown.h"
#include "connect/DataSources/AttachedDeviceList_mK3s.h"
#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/Connection/ConnectionStage0.h"
#include "connect/DataSources/Connection/ConnectionStage1.h"
#include "connect/DataSources/Connection/ConnectionStage2.h"
#include "connect/DataSources/Connection/ConnectionStage3.h"
#include "connect/DataSources/Connection/ConnectionStage5.h"
#include "connect/DataSources/Connection/ConnectionStage6.h"
#include "connect/DataSources/Connection/ConnectionStage7.h"

namespace kiv {

namespace {
// Tells a logger that the host is leaving, so it goes back to its own work.
constexpr char kDisconnectCommand = 'd';
}  // namespace

ConnectionManager::ConnectionManager()
{
    // Each slot constant is the index of its list, so the type made here must suit the slot; the
    // two MK3 slots hold separate lists of the same type.
    lists[SLOT_MICRO] = std::make_unique<AttachedDeviceList_Micros>();
    lists[SLOT_MK4] = std::make_unique<AttachedDeviceList_MK4s>();
    lists[SLOT_MK4PLUS] = std::make_unique<AttachedDeviceList_MK4Plusses>();
    lists[SLOT_ROQ] = std::make_unique<AttachedDeviceList_ROQs>();
    lists[SLOT_LAPTAC] = std::make_unique<AttachedDeviceList_LapTACs>();
    lists[SLOT_MK3_A] = std::make_unique<AttachedDeviceList_mK3s>();
    lists[SLOT_MK3_B] = std::make_unique<AttachedDeviceList_mK3s>();
    lists[SLOT_UNKNOWN] = std::make_unique<AttachedDeviceList_Unknown>();
    // The lists get a plain pointer back to their owner, so the manager must stay at one address
    // while they exist.
    for (auto& list : lists)
        list->setManager(this);
}

ConnectionManager::~ConnectionManager() = default;

// Visits in slot order, and by index within a slot. It stops at kNumVisitedSlots, whereas
// getNumDevices counts the devices of every list.
void ConnectionManager::forEachDevice(const std::function<void(AttachedDevice&)>& visit)
{
    for (int slot = 0; slot < kNumVisitedSlots; ++slot)
        forEachDeviceOfType(slot, visit);
}

void ConnectionManager::forEachDeviceWithIndex(
    const std::function<void(int, unsigned, AttachedDevice&)>& visit)
{
    for (int slot = 0; slot < kNumVisitedSlots; ++slot) {
        AttachedDeviceList& list = getList(slot);
        for (std::size_t i = 0; i < list.size(); ++i)
            visit(slot, static_cast<unsigned>(i), list[i]);
    }
}

void ConnectionManager::forEachDeviceOfType(int slot, const std::function<void(AttachedDevice&)>& visit)
{
    AttachedDeviceList& list = getList(slot);
    // The size is read again on each turn, so a visit that changes the list shifts which devices
    // are still to come.
    for (std::size_t i = 0; i < list.size(); ++i)
        visit(list[i]);
}

void ConnectionManager::forEachList(const std::function<void(AttachedDeviceList&)>& visit)
{
    for (int slot = 0; slot < kNumVisitedSlots; ++slot)
        visit(getList(slot));
}

AttachedDevice& ConnectionManager::getDevice(int slot, unsigned index)
{
    AttachedDeviceList& list = getList(slot);
    // Checked here so that a stale index ends in an exception the caller can catch, not in a read
    // past the list.
    if (index >= list.size())
        throw InvalidDeviceIndex();
    return list[index];
}

int ConnectionManager::getNumDevices() const
{
    int count = 0;
    for (const auto& list : lists)
        count += static_cast<int>(list->size());
    return count;
}

int ConnectionManager::getNumDevicesOfType(int slot) const
{
    // A slot out of range throws from at(); a negative one turns into a huge index and throws as
    // well.
    return static_cast<int>(lists.at(static_cast<std::size_t>(slot))->size());
}

void ConnectionManager::setMotiDockIdentifiers(std::vector<std::string> identifiers)
{
    motiDockIdentifiers = std::move(identifiers);
}

void ConnectionManager::connectAllStage0_Attached()
{
    // A flag left by an interrupted earlier attempt would make every later stage return at
    // once, and the workflow would restart enumeration for ever.
    cancelRequested = false;
    ConnectionStage0 stage(this);
    stage.connectAll();
}

// Opening the ports is where a changed device count is first seen, so stages 1 and 5 run
// whatever cancelRequested says and store it afresh; the stages after them do not start on
// a changed set of devices.
void ConnectionManager::connectAllStage1_FTDI()
{
    // With no devices the stage is skipped and cancelRequested keeps its value.
    if (getNumDevices() == 0)
        return;
    ConnectionStage1 stage(this);
    stage.connectAll(&cancelRequested);
}

void ConnectionManager::connectAllStage2_KIV()
{
    // The flag may have been set by stage 1, whose ports this stage would talk through.
    if (getNumDevices() == 0 || cancelRequested)
        return;
    ConnectionStage2 stage(this);
    stage.connectAll(&cancelRequested);
}

void ConnectionManager::connectAllStage3_KIVDeviceInfo()
{
    if (getNumDevices() == 0 || cancelRequested)
        return;
    ConnectionStage3 stage(this);
    stage.connectAll(&cancelRequested);
}

void ConnectionManager::connectAllStage5_FTDI()
{
    if (getNumDevices() == 0)
        return;
    ConnectionStage5 stage(this);
    stage.connectAll(&cancelRequested);
}

void ConnectionManager::connectAllStage6_KIV()
{
    // Stage 5 stores the flag afresh, so a change seen before it does not by itself hold this
    // stage back.
    if (getNumDevices() == 0 || cancelRequested)
        return;
    ConnectionStage6 stage(this);
    stage.connectAll(&cancelRequested);
}

void ConnectionManager::connectAllStage7_KIVDeviceInfo()
{
    if (getNumDevices() == 0 || cancelRequested)
        return;
    ConnectionStage7 stage(this);
    stage.connectAll(&cancelRequested);
}

void ConnectionManager::connectAllStage4_RecordingInfo()
{
    if (getNumDevices() == 0 || cancelRequested)
        return;
    // The flag is tested once before the walk. If it turns true midway, the remaining lists are
    // still called, each being handed the flag.
    forEachList([this](AttachedDeviceList& list) { list.readRecordingInformationFromDevices(cancelRequested); });
}

void ConnectionManager::connectAllStage8_RecordingInfo()
{
    if (getNumDevices() == 0 || cancelRequested)
        return;
    forEachList(
        [this](AttachedDeviceList& list) { list.readRecordingInformationFromDevicesSecondPass(cancelRequested); });
}

void ConnectionManager::batteryTest()
{
    // Old readings go first, so that the evaluation does not mix them with those of this test.
    forEachDevice([](AttachedDevice& device) { device.batteryTestReadings.clear(); });
    BatteryTest test(*this);
    // The check for changed devices comes before the evaluation, and the repeat for devices that
    // were not connected comes last; both are given cancelRequested.
    test.checkForConnectedDeviceChanges(&cancelRequested);
    test.evaluateAll();
    test.testAgainWhereNotConnected(&cancelRequested);
    // Once true, this stays true through later tests until disconnectAll resets it.
    batteryTestCutShort = batteryTestCutShort || test.cutShort();
}

void ConnectionManager::disconnectAll()
{
    KIVLOG(INFO) << "Clean up existing connections";
    forEachDevice([](AttachedDevice& device) {
        // Without an open port there is no handle to write to or close.
        if (!device.hasOpenPort())
            return;
        FT_HANDLE handle = device.getFtdiHandle();
        // The purge must come before the write: done afterwards, it could drop the command from
        // the transmit queue.
        FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
        char command = kDisconnectCommand;
        std::uint32_t written = 0;
        // The result is not looked at, because the port is closed whether or not the logger could
        // be told.
        FT_Write(handle, &command, 1, &written);
        device.closeFtdiHandle();
    });
    // The lists are emptied only after the walk above, which reaches the open handles through
    // their devices. Every list is emptied, not just the visited slots.
    for (auto& list : lists)
        list->removeAll();
    // Cleared last, so that the next connection does not inherit a cancelled state or a cut-short
    // battery test.
    cancelRequested = false;
    batteryTestCutShort = false;
}

}  // namespace kiv
