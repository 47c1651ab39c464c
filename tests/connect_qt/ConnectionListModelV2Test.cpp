/*
 * Plugs emulated docks and loggers in, runs the connection stages and checks the rows, roles and
 * counters that ConnectionListModelV2 shows for them. The usual path is from the emulated USB
 * devices through the stages of the connection manager into the model's update calls: stage 0 lays
 * out the rows, and the later stages fill in what was read from each logger. Rows stand for dock
 * slots first, seven per dock, and then for undocked loggers. Battery tests, downloads and
 * programming run on loggers that are already listed, and are followed by an update of the model.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "base/Log.h"
#include "tests/connect_qt/DeviceListModelFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using testing_support::DeviceListModelFixture;

// Adds docks to the device list fixture. The root hub is created by the first call of root(), so a
// test that doesn't call it adds no hub here. Its 12 ports are enough for the single-logger test,
// which takes ten.
class DeviceListModel : public DeviceListModelFixture {
protected:
    // A root hub with room for eight docks and loggers outside them.
    usb::EmulatedUsbTree::HubId root() { return rootHub ? *rootHub : *(rootHub = tree.addRootHub(1, 12)); }

    usb::EmulatedUsbTree::HubId plugDock(unsigned port, const std::string& identifier)
    {
        return tree.addDock(root(), port, identifier, kiv::ConnectionListModelV2::kSlotsPerDock);
    }

    // Slots count from 1, so a logger in slot s of dock d (from 0) is shown in row 7 * d + s - 1.
    void plugDocked(usb::EmulatedUsbTree::HubId dock, unsigned slot, LoggerFamily family, std::uint16_t serial)
    {
        tree.plugSerialPort(dock, slot, portOf(makeLogger(family, serial)));
    }

    // The slot here is one of the connection manager's lists, such as SLOT_MK4, not a place in a
    // dock; index counts the loggers within that list.
    QString serialOf(int slot, unsigned index = 0)
    {
        return QString::fromStdString(manager().getDevice(slot, index).getSerialNumber());
    }

    std::optional<usb::EmulatedUsbTree::HubId> rootHub;
};

TEST_F(DeviceListModel, DockSlotsComeFirstInIdentifierOrderThenUndockedLoggers)
{
    // The ports run against the identifiers: DOCK-G7 is on port 3 and DOCK-Q on port 2, so sorting
    // by port would put the wrong dock first.
    const auto green = plugDock(3, "DOCK-G7");
    const auto plain = plugDock(2, "DOCK-Q");
    plugDocked(green, 2, LoggerFamily::Micro, 201);
    plugDocked(plain, 1, LoggerFamily::MK4, 202);
    plugLogger(LoggerFamily::MK4Plus, 203);
    QSignalSpy counted(&model, &ConnectionListModelV2::countChanged);
    runStage(0);

    ASSERT_EQ(model.count(), 15);
    EXPECT_EQ(model.numMotiDocks(), 2u);
    EXPECT_EQ(counted.count(), 1);
    // The shown letter is given by the dock's position in the list, and the Q in the second
    // identifier stands for no colour.
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(role(slot, "dockIdentifier"), "A");
        EXPECT_EQ(role(slot, "dockColourCode"), "G");
        EXPECT_EQ(role(slot, "dockSlotIndex"), slot);
        EXPECT_EQ(role(7 + slot, "dockIdentifier"), "B");
        EXPECT_EQ(role(7 + slot, "dockColourCode"), "");
    }
    // An empty slot.
    EXPECT_EQ(role(0, "serialNumber"), "Slot Empty");
    // An empty slot and a Micro both have device type 0, so stage0Connected is what tells them
    // apart.
    EXPECT_EQ(role(0, "deviceType"), 0u);
    EXPECT_EQ(role(0, "stage0Connected"), false);
    // Slot 2 of the first dock is its row 1.
    EXPECT_EQ(role(1, "stage0Connected"), true);
    EXPECT_EQ(role(1, "deviceType"), 0u);
    EXPECT_EQ(role(7, "stage0Connected"), true);
    EXPECT_EQ(role(7, "deviceType"), 1u);
    EXPECT_EQ(role(14, "deviceType"), 2u);
    // 99 marks a row outside a dock, since real slot indexes run from 0 to 6.
    EXPECT_EQ(role(14, "dockSlotIndex"), 99u);
    EXPECT_EQ(role(14, "dockIdentifier"), "");

    // The same devices again: no row comes or goes, and the count is still announced.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    runStage(0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(counted.count(), 2);

    // The first dock goes: the second becomes "A" and the undocked logger moves up to row 7.
    tree.removeDevice(root(), 3);
    runStage(0);
    ASSERT_EQ(model.count(), 8);
    EXPECT_EQ(model.numMotiDocks(), 1u);
    EXPECT_EQ(role(0, "dockIdentifier"), "A");
    EXPECT_EQ(role(0, "deviceType"), 1u);
    EXPECT_EQ(role(7, "deviceType"), 2u);
    EXPECT_EQ(role(7, "dockSlotIndex"), 99u);
}

TEST_F(DeviceListModel, ColourCodeIsTheSixthLetterOfTheIdentifierAndEveryDockGetsALetter)
{
    // The identifiers are in sorted order, as the checks below use the index of an entry as its
    // dock's place: DOCK comes before its longer forms, and the small b after the capitals. DOCK
    // has no sixth letter, and X and the small b are no colour codes.
    const struct {
        const char* identifier;
        const char* colour;
    } docks[] = {{"DOCK", ""},         {"DOCK-B1", "B"}, {"DOCK-G", "G"}, {"DOCK-R", "R"},
                 {"DOCK-V", "V"},      {"DOCK-X", ""},   {"DOCK-Y", "Y"}, {"DOCK-b", ""}};
    unsigned port = 1;
    for (const auto& d : docks)
        plugDock(port++, d.identifier);
    tree.plugSerialPort(root(), port, portOf(makeLogger(LoggerFamily::MK4, 210)));
    runStage(0);

    ASSERT_EQ(model.count(), 8 * 7 + 1);
    const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int dock = 0; dock < 8; ++dock) {
        EXPECT_EQ(role(dock * 7, "dockColourCode"), docks[dock].colour) << docks[dock].identifier;
        // The dock's last row; for the last dock that is 7 * 7 + 6 = 55, and the undocked logger
        // follows in row 56.
        EXPECT_EQ(role(dock * 7 + 6, "dockIdentifier"), letters[dock]) << docks[dock].identifier;
    }
}

TEST_F(DeviceListModel, ALoggerTakenOutOfItsSlotLeavesAnEmptySlotThatKeepsItsPlace)
{
    const auto dock = plugDock(1, "DOCK-R");
    plugDocked(dock, 4, LoggerFamily::MK4, 220);
    plugDocked(dock, 5, LoggerFamily::Micro, 221);
    connectAndUpdate();
    // Slot 4 is row 3 and slot 5 row 4. Both have to be filled first, or the blanks checked after
    // the removal would prove nothing.
    ASSERT_EQ(role(3, "stage4Connected"), true);
    ASSERT_EQ(role(4, "serialNumber"), serialOf(ConnectionManager::SLOT_MICRO));

    tree.removeDevice(dock, 4);
    runStage(0);
    ASSERT_EQ(model.count(), 7);
    EXPECT_EQ(role(3, "serialNumber"), "Slot Empty");
    EXPECT_EQ(role(3, "stage0Connected"), false);
    EXPECT_EQ(role(3, "stage4Connected"), false);
    EXPECT_EQ(role(3, "dockSlotIndex"), 3u);
    EXPECT_EQ(role(3, "dockIdentifier"), "A");
    EXPECT_EQ(role(3, "dockColourCode"), "R");
    // The slot's recording information is blanked with the row, so it does not show the file of
    // the logger that left.
    EXPECT_EQ(recording(3).fileCode(), "");
    EXPECT_EQ(role(4, "serialNumber"), serialOf(ConnectionManager::SLOT_MICRO));
    // The Micro's list index did not change; the next stages still find it.
    runStage(1);
    EXPECT_EQ(role(4, "stage0Connected"), true);
}

// The one logger the list holds is found by the loggers, not by the rows a dock adds.
TEST_F(DeviceListModel, TheSingleLoggerRowCountsLoggersNotDockSlots)
{
    struct Case {
        const char* name;
        bool dock;
        std::vector<unsigned> dockedSlots;  // the dock's slots that hold a logger
        int undocked;                       // loggers outside the dock
        int row;                            // -1: not exactly one logger
    };
    const Case cases[] = {
        {"nothing attached", false, {}, 0, -1},
        {"one logger, no dock", false, {}, 1, 0},
        {"an empty dock", true, {}, 0, -1},
        {"one logger in slot 4", true, {4}, 0, 3},
        {"one logger beside an empty dock", true, {}, 1, 7},
        {"two loggers in a dock", true, {1, 2}, 0, -1},
        {"one in the dock, one beside it", true, {6}, 1, -1},
    };
    std::uint16_t serial = 230;
    unsigned port = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned dockPort = port++;
        if (c.dock) {
            const auto dock = plugDock(dockPort, "DOCK-" + std::to_string(dockPort));
            for (unsigned slot : c.dockedSlots)
                plugDocked(dock, slot, LoggerFamily::MK4, serial++);
        }
        std::vector<unsigned> loggerPorts;
        for (int n = 0; n < c.undocked; ++n) {
            loggerPorts.push_back(port);
            tree.plugSerialPort(root(), port++, portOf(makeLogger(LoggerFamily::MK4, serial++)));
        }
        runStage(0);
        // The row counts all dock slots ahead of the logger: 3 for slot 4 of the dock, 7 for a
        // logger beside an empty one. None or two loggers give -1.
        EXPECT_EQ(model.singleLoggerRow(), c.row);

        for (unsigned p : loggerPorts)
            tree.removeDevice(root(), p);
        if (c.dock)
            tree.removeDevice(root(), dockPort);
    }
}

TEST_F(DeviceListModel, AnotherLoggerInTheSameSlotIsShownAsItselfFromStage0On)
{
    const auto dock = plugDock(1, "DOCK-R");
    plugDocked(dock, 2, LoggerFamily::MK4, 240);
    connectAndUpdate();
    const QString first = role(1, "serialNumber").toString();
    ASSERT_EQ(role(1, "stage4Connected"), true);

    // No stage runs between the removal and the new logger, so the model goes straight from one
    // logger to the other in the same slot.
    tree.removeDevice(dock, 2);
    plugDocked(dock, 2, LoggerFamily::MK4, 241);
    runStage(0);
    const QString shown = role(1, "serialNumber").toString();
    EXPECT_EQ(shown.toStdString(), serialOf(ConnectionManager::SLOT_MK4).toStdString());
    EXPECT_NE(shown.toStdString(), first.toStdString());
    // Nothing of the logger that left is shown for the new one.
    EXPECT_EQ(role(1, "stage4Connected"), false);
}

TEST_F(DeviceListModel, StagesFillTheRowAndTheRecordingInformation)
{
    emulator::LoggerEmulator& logger = makeLogger(LoggerFamily::MK4, 230);
    bus.plug(portOf(logger, 0x21));
    runStage(0);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(role(0, "stage0Connected"), true);
    EXPECT_EQ(role(0, "stage3Connected"), false);
    for (int stage = 1; stage <= 3; ++stage)
        runStage(stage);
    EXPECT_EQ(role(0, "stage3Connected"), true);
    EXPECT_EQ(role(0, "serialNumber"), serialOf(ConnectionManager::SLOT_MK4));
    EXPECT_EQ(role(0, "firmware"), static_cast<quint32>(logger.traits().firmwareVersion));
    EXPECT_EQ(role(0, "chargeCode"), 3u);
    EXPECT_EQ(role(0, "connectionComplete"), false);
    for (int stage = 4; stage <= 8; ++stage)
        runStage(stage);

    // The row is compared with the header that the device holds, so the test does not depend on
    // fixed dates or lengths of the emulated recording.
    AttachedDevice& device = manager().getDevice(ConnectionManager::SLOT_MK4, 0);
    const DatxHeader& header = device.getRecordingInfo().getHeader(0);
    const RecordingInfoList& info = recording(0);
    EXPECT_EQ(role(0, "stage4Connected"), true);
    EXPECT_EQ(role(0, "connectionComplete"), true);
    EXPECT_EQ(role(0, "accelAxesSameValue"), false);
    EXPECT_EQ(info.fileCode(), QString::fromStdString(header.fileCode));
    EXPECT_EQ(info.duration(), static_cast<quint32>(header.getDurationSeconds()));
    // Two zero durations would pass the comparison above.
    EXPECT_GT(info.duration(), 0u);
    EXPECT_EQ(info.intendedDuration(), static_cast<quint32>(header.getSetupDurationSeconds()));
    EXPECT_TRUE(info.startDateTime().isValid());
    EXPECT_TRUE(info.stoppedOnUsb());
    EXPECT_FALSE(info.memoryFullStop());
    EXPECT_TRUE(info.startedImmediately());
    EXPECT_FALSE(info.memoryEmpty());
    EXPECT_EQ(info.verifyState(), RecordingInfoList::VERIFYING);
    EXPECT_EQ(model.numDownloadable(), 1u);
    EXPECT_EQ(model.numProgrammable(), 1u);
    EXPECT_EQ(model.numMk4s(), 1u);
}

TEST_F(DeviceListModel, StartsFromSecond45AreShownAsTheNextMinute)
{
    plugLogger(LoggerFamily::Micro, 240);
    connectAndUpdate();
    // From 45 seconds the start moves to the next full minute and carries over: 23:59:50 on 31
    // December 2024 becomes midnight on 1 January 2025. 44 seconds stay as they are.
    const struct {
        DateTime start;
        QDateTime shown;
    } cases[] = {
        {{2024, 3, 7, 10, 15, 44}, {QDate(2024, 3, 7), QTime(10, 15, 44)}},
        {{2024, 3, 7, 10, 15, 45}, {QDate(2024, 3, 7), QTime(10, 16, 0)}},
        {{2024, 12, 31, 23, 59, 50}, {QDate(2025, 1, 1), QTime(0, 0, 0)}},
        // An erased header is no calendar date: shown as no date instead of thrown at.
        {{2024, 0, 0, 10, 15, 50}, {}},
    };
    // A reference to the device's own header: each case overwrites its dates, and updateListStage4
    // copies them from there into the row.
    DatxHeader& header = manager().getDevice(ConnectionManager::SLOT_MICRO, 0).getRecordingInfo().getHeader(0);
    for (const auto& c : cases) {
        header.startDateTime = c.start;
        // Without a fraction in the header the check for zero milliseconds below would prove
        // nothing.
        header.startDateTime.millisecond = 500;
        // Later than the starts of all cases, so a valid start gives a duration above zero, and a
        // row without a start date has to show 0.
        header.stopDateTime = DateTime(2025, 1, 2, 0, 0, 0);
        model.updateListStage4(manager());
        EXPECT_EQ(recording(0).startDateTime(), c.shown) << c.start.toString();
        EXPECT_EQ(recording(0).startDateTime().time().msec(), 0);
        EXPECT_EQ(recording(0).duration() > 0, c.shown.isValid()) << c.start.toString();
    }
}

TEST_F(DeviceListModel, CountersOfStage8ByFamily)
{
    // Stage 0 lists only the families it recognises on the bus; an mK3 is put into its list as
    // the enumeration would (slot "Unknown" here: stage 0 lists the logger itself).
    const struct {
        LoggerFamily family;
        int slot;
        quint32 deviceType, programmable, micros, mk4s, mk4Plusses;
    } cases[] = {
        {LoggerFamily::Micro, ConnectionManager::SLOT_UNKNOWN, 0, 1, 1, 0, 0},
        {LoggerFamily::MK4, ConnectionManager::SLOT_UNKNOWN, 1, 1, 0, 1, 0},
        {LoggerFamily::MK4Plus, ConnectionManager::SLOT_UNKNOWN, 2, 1, 0, 0, 1},
        {LoggerFamily::mK3, ConnectionManager::SLOT_MK3_B, 6, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(emulator::familyTraits(c.family).name));
        const auto port = plugLogger(c.family, 250);
        // Recognised families go through the ordinary connection. The other route puts the logger
        // into its list and updates the model by hand, because runStage(0) would not list it; the
        // remaining stages then run as usual.
        if (c.slot == ConnectionManager::SLOT_UNKNOWN) {
            connectAndUpdate();
        } else {
            placeInList(c.slot);
            model.updateListStage0(manager());
            for (int stage = 1; stage <= 8; ++stage)
                runStage(stage);
        }
        ASSERT_EQ(model.count(), 1);
        EXPECT_EQ(role(0, "deviceType"), c.deviceType);
        EXPECT_EQ(role(0, "stage4Connected"), true);
        EXPECT_EQ(model.numDownloadable(), 1u);
        EXPECT_EQ(model.numProgrammable(), c.programmable);
        // The mK3 is programmable and downloadable but belongs to none of the three family
        // counters.
        EXPECT_EQ(model.numMk3Micros(), c.micros);
        EXPECT_EQ(model.numMk4s(), c.mk4s);
        EXPECT_EQ(model.numMk4Plusses(), c.mk4Plusses);
        EXPECT_EQ(model.numLowBattery(), 0u);
        bus.unplug(port);
        runStage(0);
        ASSERT_EQ(model.count(), 0);
    }
}

TEST_F(DeviceListModel, Stage8CountsWhatThePanelsWarnAbout)
{
    // A healthy Micro accompanies the changed MK4 in every case. A low battery adds 1 to its own
    // counter and leaves the others at 2, but an empty memory or axes all alike bring the whole
    // downloadable or programmable count to 0, not to 1, though the Micro ahead was counted.
    const struct {
        const char* what;
        std::function<void(emulator::LoggerEmulator&)> change;
        quint32 downloadable, programmable, lowBattery;
    } cases[] = {
        {"nothing wrong", [](emulator::LoggerEmulator&) {}, 2, 2, 0},
        {"battery below 4 V", [](emulator::LoggerEmulator& l) { l.state().battery = 170; }, 2, 2, 1},
        {"memory empty", [](emulator::LoggerEmulator& l) { l.eraseMemory(); }, 0, 2, 0},
        {"accelerometer axes all alike",
         [](emulator::LoggerEmulator& l) { l.state().currentAcceleration = std::array<std::uint8_t, 3>{90, 90, 90}; },
         2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto first = plugLogger(LoggerFamily::Micro, 310);
        emulator::LoggerEmulator& subject = makeLogger(LoggerFamily::MK4, 311);
        c.change(subject);
        const auto second = bus.plug(portOf(subject, 0x31));
        connectAndUpdate();
        ASSERT_EQ(model.count(), 2);
        // The Micro's row comes first and is counted before the MK4's.
        EXPECT_EQ(role(1, "deviceType"), 1u);
        EXPECT_EQ(model.numDownloadable(), c.downloadable);
        EXPECT_EQ(model.numProgrammable(), c.programmable);
        EXPECT_EQ(model.numLowBattery(), c.lowBattery);
        EXPECT_EQ(model.numMk3Micros(), 1u);
        EXPECT_EQ(model.numMk4s(), 1u);
        // The expected flags come from the counters of the case: downloadable is 0 just for the
        // empty memory, programmable just for the axes, and lowBattery is 1 just for the low
        // battery.
        EXPECT_EQ(recording(1).memoryEmpty(), c.downloadable == 0);
        EXPECT_EQ(recording(1).slowProgress(), c.downloadable == 0);
        EXPECT_EQ(role(1, "accelAxesSameValue"), c.programmable == 0);
        EXPECT_EQ(role(1, "chargeCode"), c.lowBattery == 1 ? 2u : 3u);
        // Nothing in this program compares firmware versions or detects anything further.
        EXPECT_EQ(model.numFirmwaresOutOfDate(), 0u);
        EXPECT_EQ(role(1, "expectedFirmware"), 0u);
        EXPECT_EQ(model.numDetected(), 0u);
        EXPECT_FALSE(model.bVerifiedDataInList());
        bus.unplug(first);
        bus.unplug(second);
        model.clear();
        runStage(0);
    }
}

TEST_F(DeviceListModel, BatteryTestCountsDisconnectedBatteries)
{
    plugLogger(LoggerFamily::Micro, 320);
    plugLogger(LoggerFamily::MK4, 321);
    connectAndUpdate();
    // Before a battery test has run, the role is already true, so the false below comes from the
    // test.
    EXPECT_EQ(role(0, "batteryTestOK"), true);
    // Readings that wander around a high mean: the logger runs from its charger.
    loggers[1]->state().batteryJitter = 12;
    QSignalSpy counted(&model, &ConnectionListModelV2::numBatteryDisconnectedChanged);
    batteryTestAndUpdate();
    EXPECT_EQ(role(0, "batteryTestOK"), true);
    EXPECT_EQ(role(1, "batteryTestOK"), false);
    EXPECT_EQ(model.numBatteryDisconnected(), 1u);
    // One update announces the count twice, although it ends at 1.
    EXPECT_EQ(counted.count(), 2);
    // A new connection starts the count again.
    runStage(0);
    EXPECT_EQ(model.numBatteryDisconnected(), 0u);
}

TEST_F(DeviceListModel, DownloadProgressAndStateFollowTheDevice)
{
    plugLogger(LoggerFamily::MK4, 330);
    connectAndUpdate();
    std::vector<quint32> seen;
    QObject::connect(&recording(0), &RecordingInfoList::downloadProgressChanged,
                     [&] { seen.push_back(recording(0).downloadProgress()); });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    downloadAndUpdate();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100u);
    EXPECT_EQ(recording(0).downloadState(), static_cast<quint32>(ConnectionListModelV2::UI_DL_STATE_SUCCESSFUL));
    // Only a poll that changed something announces the row.
    const int announced = changed.count();
    // Nothing happened on the device since the last poll, so this one must leave the row
    // unannounced.
    model.updateDownloadState(manager(), usbManager->getDownloadManager());
    EXPECT_EQ(changed.count(), announced);
    // The next recording-information copy starts the row's download afresh.
    model.updateListStage4(manager());
    EXPECT_EQ(recording(0).downloadProgress(), 0u);
    EXPECT_EQ(recording(0).downloadState(), 0u);
}

TEST_F(DeviceListModel, ProgrammingCodesAndTheFailedLists)
{
    plugLogger(LoggerFamily::Micro, 340);
    emulator::LoggerEmulator& refusing = makeLogger(LoggerFamily::MK4, 341);
    bus.plug(portOf(refusing, 0x41));
    // Both loggers connect before the fault is switched on, so the fault can only touch the
    // programming.
    connectAndUpdate();
    // The start block it echoes is not the one it was sent.
    refusing.faults().startBlockEchoGarbled = true;

    // Confirmed, not yet programmed.
    model.updateProgrammingState(manager());
    EXPECT_EQ(recording(0).progCode(), 2u);
    EXPECT_EQ(recording(1).progCode(), 2u);

    program("PRG");
    model.updateProgrammingState(manager());
    model.updateProgFailedLists();
    // The Micro moves from 2 to 5 and the MK4, whose echo is wrong, from 2 to 3; the MK4's serial
    // number is then the one entry in the failed list.
    EXPECT_EQ(recording(0).progCode(), 5u);
    EXPECT_EQ(recording(1).progCode(), 3u);
    EXPECT_EQ(model.progFailedList(), QStringList{role(1, "serialNumber").toString()});
    EXPECT_TRUE(model.progFailedBatteryList().isEmpty());

    // A failure marked by the panels counts as failed once, then as not programmable.
    recording(0).setProgCode(6);
    // Row 0 now has code 6 and row 1 still 3, and both count as failed: 2 entries. The next
    // updateProgrammingState turns the 6 into 1.
    model.updateProgFailedLists();
    EXPECT_EQ(model.progFailedList().size(), 2);
    model.updateProgrammingState(manager());
    EXPECT_EQ(recording(0).progCode(), 1u);
}

// Loggers the programming never reached (listed, but not through the stages it needs) were not
// set up: when no logger was, the panel must not read as a setup done.
TEST_F(DeviceListModel, AProgrammingThatSetUpNoLoggerListsEveryLoggerItLeftAsFailed)
{
    plugLogger(LoggerFamily::MK4, 342);
    plugLogger(LoggerFamily::Micro, 343);
    // Just stages 0 and 1 run, so both loggers are listed but not ready to be programmed.
    runStage(0);
    runStage(1);
    model.updateProgrammingState(manager());

    program("PRG");
    model.updateProgrammingState(manager());
    model.updateProgFailedLists();
    // The codes stay at 2, as before the programming, so the failed list cannot come from the
    // codes alone; it holds both serial numbers in row order.
    EXPECT_EQ(recording(0).progCode(), 2u);
    EXPECT_EQ(recording(1).progCode(), 2u);
    EXPECT_EQ(model.progFailedList().join(" ").toStdString(),
              (role(0, "serialNumber").toString() + " " + role(1, "serialNumber").toString()).toStdString());
    EXPECT_TRUE(model.progFailedBatteryList().isEmpty());
}

TEST_F(DeviceListModel, RowsThatDoNotExist)
{
    plugLogger(LoggerFamily::MK4, 350);
    runStage(0);
    const QVariantMap beyond = model.get(1);
    // A row past the end still gives a map with its 16 keys, but the values are invalid, so a
    // caller has to test the values.
    EXPECT_EQ(beyond.size(), 16);
    for (const QVariant& value : beyond)
        EXPECT_FALSE(value.isValid());
    EXPECT_EQ(model.get(0).value("serialNumber"), serialOf(ConnectionManager::SLOT_MK4));
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());

    log::ScopedObserver observer;
    // A row that does not exist gives a shared placeholder instead of a null pointer, so the
    // result can be used straight away. Asking for -1 is silent; a row past the end is logged.
    RecordingInfoList* none = model.getRecordingInfoList(-1);
    EXPECT_TRUE(observer.texts().empty());
    EXPECT_EQ(model.getRecordingInfoList(1), none);
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Accessing null recording list"));
    EXPECT_NE(model.getRecordingInfoList(0), none);
    EXPECT_EQ(none->getNumRecordings(), 1);
}

TEST_F(DeviceListModel, ClearEmptiesEverything)
{
    const auto dock = plugDock(1, "DOCK-V");
    plugDocked(dock, 1, LoggerFamily::MK4, 360);
    plugLogger(LoggerFamily::Micro, 361);
    connectAndUpdate();
    ASSERT_EQ(model.count(), 8);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy counted(&model, &ConnectionListModelV2::countChanged);
    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(model.numDownloadable(), 0u);
    EXPECT_EQ(model.numMotiDocks(), 0u);
    // Clearing an empty list announces nothing: the count of signals stays at 1.
    model.clear();
    EXPECT_EQ(counted.count(), 1);
    // The dock comes back as seven fresh rows.
    runStage(0);
    EXPECT_EQ(model.count(), 8);
}

TEST_F(DeviceListModel, ALoggerWithoutRecordingEntriesIsShownWithoutOne)
{
    // A ROQ holds one entry per recording it reports; this one reports none.
    plugLogger(LoggerFamily::ROQ, 370);
    placeInList(ConnectionManager::SLOT_ROQ);
    model.updateListStage0(manager());
    for (int stage = 1; stage <= 8; ++stage)
        runStage(stage);
    ASSERT_EQ(model.count(), 1);
    ASSERT_EQ(manager().getDevice(ConnectionManager::SLOT_ROQ, 0).getRecordingInfo().getNumRecordings(), 0u);
    EXPECT_EQ(role(0, "deviceType"), 3u);
    // Stage 4 has no recording entry to copy, so its flag stays false, yet the connection still
    // ends as complete. The two flags must not be taken for one another.
    EXPECT_EQ(role(0, "stage4Connected"), false);
    EXPECT_EQ(role(0, "connectionComplete"), true);
    EXPECT_EQ(recording(0).fileCode(), "");
    EXPECT_EQ(recording(0).duration(), 0u);
    EXPECT_EQ(recording(0).intendedDuration(), 0u);
    EXPECT_EQ(model.numDownloadable(), 0u);
}

TEST_F(DeviceListModel, RowsWhoseDeviceIsGoneAreSkippedWithAWarning)
{
    plugLogger(LoggerFamily::MK4, 380);
    connectAndUpdate();
    // A new connection's clean-up deletes every device before stage 0 lists them again.
    manager().disconnectAll();
    const struct {
        const char* message;
        std::function<void()> update;
    } cases[] = {
        {"invalid list index: update list stage 1", [this] { model.updateListStage1(manager()); }},
        {"invalid list index: update list stage 8", [this] { model.updateListStage8(manager()); }},
        {"invalid list index: battery test state", [this] { model.updateBatteryTestState(manager()); }},
        {"invalid list index: update download state",
         [this] { model.updateDownloadState(manager(), usbManager->getDownloadManager()); }},
        {"invalid list index: update programming state", [this] { model.updateProgrammingState(manager()); }},
    };
    // An observer per update, so a message from an earlier case cannot satisfy a later one.
    for (const auto& c : cases) {
        log::ScopedObserver observer;
        c.update();
        EXPECT_TRUE(observer.contains(log::Level::WARNING, c.message)) << c.message;
    }
    // An update that finds no device leaves the row and its values as they were, instead of
    // removing or blanking them.
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(role(0, "stage4Connected"), true);
}

}  // namespace
}  // namespace kiv
