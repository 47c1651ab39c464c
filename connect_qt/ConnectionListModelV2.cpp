/*
 * Keeps the device list shown in QML: seven rows for each dock, sorted by dock identifier, then
 * one row for each logger that no dock row holds. updateListStage0 makes the rows follow the
 * attached devices and has to run first, because later updates find a device by the type and index
 * stored in its row. Stages 1 to 4 copy what the connection has read, and 5 to 8 go through the
 * same copies again, the last one also counting the loggers. The download, verification and
 * programming updates then work on the RecordingInfoList in each row.
 */
#include "connect_qt/ConnectionListModelV2.h"

#include <QDate>
#include <QDateTime>
#include <QQmlEngine>
#include <QTime>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DownloadManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/analysis/DailySummaries.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/Utilities.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

constexpr const char* kDockLetters = "ABCDE";
// Position of the colour letter in a motiDOCK identifier.
constexpr std::size_t kColourCodePosition = 5;
constexpr float kLowBatteryVolts = 4.0f;
// A bad stop whose status byte lies below this was a low-battery stop.
constexpr unsigned kLowBatteryStatusByte = 160;
// Stop reasons of the header.
constexpr int kStopMemoryFull = 0;
constexpr int kStopLowBattery = 2;
constexpr int kStopLowBatteryLate = 3;
constexpr int kStopUsbConnected = 64;
constexpr int kStartImmediately = 1;
// A start this many seconds into its minute is shown as the next whole minute.
constexpr int kRoundUpFromSecond = 45;
constexpr double kSecondsPerHour = 3600.0;
// A day of a minute or less (the last moments of a recording) gets no chart row.
constexpr std::uint32_t kShortestShownDaySeconds = 61;
// A day with more hours of wear than this counts as a valid day.
constexpr float kValidDayWearHours = 20.0f;

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

QString colourCodeOf(const std::string& identifier)
{
    // The letter is the sixth character and must be one of these five; a shorter identifier or
    // another letter gives an empty string.
    constexpr std::string_view colourLetters = "BGRVY";
    if (identifier.size() <= kColourCodePosition
        || colourLetters.find(identifier[kColourCodePosition]) == std::string_view::npos)
        return {};
    return QString(QChar(identifier[kColourCodePosition]));
}

// The five letters of the dock labels run on through the alphabet for a sixth dock and more,
// so that every dock keeps a label of its own.
QString dockLetter(std::size_t position)
{
    if (position < std::char_traits<char>::length(kDockLetters))
        return QString(QChar(kDockLetters[position]));
    // Position 5 gives A plus 5, which is F, so the sixth dock carries on from E.
    return QString(QChar(static_cast<char16_t>(u'A' + position)));
}

// The recording's start as the panels show it: from 45 seconds into a minute, the next minute.
// Dates read from an erased or damaged header are no calendar times, and arithmetic on them
// throws: such a start is shown as no date, its duration as 0.
QDateTime shownStart(DateTime start)
{
    // Adding 60 minus the seconds lands on the full minute: 10:59:50 gains 10 seconds and becomes
    // 11:00:00, while 10:59:44 stays as it is. The start is passed by value, so the header keeps
    // its own time.
    if (start.second >= kRoundUpFromSecond && start.isValidCalendarTime())
        start.addSeconds(60 - start.second);
    return QDateTime(QDate(start.year, start.month, start.day), QTime(start.hour, start.minute, start.second),
                     Qt::LocalTime);
}

bool isProgrammableType(int deviceType)
{
    return deviceType == ConnectionManager::SLOT_MICRO || deviceType == ConnectionManager::SLOT_MK4
        || deviceType == ConnectionManager::SLOT_MK4PLUS || deviceType == ConnectionManager::SLOT_MK3_A
        || deviceType == ConnectionManager::SLOT_MK3_B;
}

bool isVerifiedType(int deviceType)
{
    // Verification and programming results both depend on this choice: a logger of another type
    // settles as NO_VERIFY_INCOMPATIBLE and PROG_CODE_NOT_PROGRAMMABLE.
    return deviceType == ConnectionManager::SLOT_MICRO || deviceType == ConnectionManager::SLOT_MK4
        || deviceType == ConnectionManager::SLOT_MK4PLUS;
}

}  // namespace

ConnectionListModelV2::ConnectionListModelV2(QObject* parent)
    : QAbstractListModel(parent), emptyRecordingInfoList(std::make_unique<RecordingInfoList>())
{
    // QML may otherwise take over a parentless object that an invokable method returns to it and
    // delete it in garbage collection; this model must stay with its C++ owner.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

ConnectionListModelV2::~ConnectionListModelV2() = default;

int ConnectionListModelV2::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which would be one of its rows, has no children.
    if (parent.isValid())
        return 0;
    return firstUndockedRow() + static_cast<int>(undockedRows.size());
}

ConnectionListItem* ConnectionListModelV2::itemAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (row >= firstUndockedRow())
        return undockedRows[static_cast<std::size_t>(row - firstUndockedRow())].get();
    // Dock rows are numbered straight through the map in key order. With two docks, row 9 is slot
    // index 2 of the second dock (9 / 7 = 1, 9 % 7 = 2) and row 14 is the first undocked row.
    auto dock = docks.begin();
    std::advance(dock, row / kSlotsPerDock);
    return dock->second[static_cast<std::size_t>(row % kSlotsPerDock)].get();
}

// Gives the row of the one attached logger, and -1 when there is none or more than one. Empty
// slots advance the row number but do not count as loggers.
int ConnectionListModelV2::singleLoggerRow() const
{
    int found = -1;
    int loggers = 0;
    int row = 0;
    for (const auto& [identifier, rows] : docks) {
        for (const auto& item : rows) {
            if (item->stage0Connected) {
                found = row;
                ++loggers;
            }
            ++row;
        }
    }
    // Undocked rows exist only while their logger is attached.
    if (!undockedRows.empty()) {
        // Overwriting a docked logger found above does not matter, since the total is then at
        // least 2 and the result is -1.
        found = firstUndockedRow();
        loggers += static_cast<int>(undockedRows.size());
    }
    return loggers == 1 ? found : -1;
}

QVariant ConnectionListModelV2::data(const QModelIndex& index, int role) const
{
    const ConnectionListItem* item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (item == nullptr)
        return {};
    switch (role) {
    case DeviceTypeRole:
        return static_cast<quint32>(item->deviceType);
    case SerialNumberRole:
        return item->serialNumber;
    case FirmwareRole:
        return item->firmware;
    case ExpectedFirmwareRole:
        return item->expectedFirmware;
    case DockIdentifierRole:
        return item->dockIdentifier;
    case DockColourCodeRole:
        return item->dockColourCode;
    case DockSlotIndexRole:
        return item->dockSlotIndex;
    case Stage0ConnectedRole:
        return item->stage0Connected;
    case Stage3ConnectedRole:
        return item->stage3Connected;
    case Stage4ConnectedRole:
        return item->stage4Connected;
    case ConnectionCompleteRole:
        return item->connectionComplete;
    case BatteryValueRole:
        return item->batteryValue;
    case ChargeCodeRole:
        return item->chargeCode;
    case BatteryTestOKRole:
        return item->batteryTestOK;
    case AccelAxesSameValueRole:
        return item->accelAxesSameValue;
    case InvalidAccelValuesRole:
        return item->invalidAccelValues;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionListModelV2::roleNames() const
{
    return {
        {DeviceTypeRole, "deviceType"},
        {SerialNumberRole, "serialNumber"},
        {FirmwareRole, "firmware"},
        {ExpectedFirmwareRole, "expectedFirmware"},
        {DockIdentifierRole, "dockIdentifier"},
        {DockColourCodeRole, "dockColourCode"},
        {DockSlotIndexRole, "dockSlotIndex"},
        {Stage0ConnectedRole, "stage0Connected"},
        {Stage3ConnectedRole, "stage3Connected"},
        {Stage4ConnectedRole, "stage4Connected"},
        {ConnectionCompleteRole, "connectionComplete"},
        {BatteryValueRole, "batteryValue"},
        {ChargeCodeRole, "chargeCode"},
        {BatteryTestOKRole, "batteryTestOK"},
        {AccelAxesSameValueRole, "accelAxesSameValue"},
        {InvalidAccelValuesRole, "invalidAccelValues"},
    };
}

QVariantMap ConnectionListModelV2::get(int row) const
{
    QVariantMap map;
    const QHash<int, QByteArray> roles = roleNames();
    // Built from roleNames, so the keys are the names QML uses in delegates. For a row out of
    // range index() is invalid, and every key is present with an empty value.
    for (auto role = roles.cbegin(); role != roles.cend(); ++role)
        map.insert(QString::fromUtf8(role.value()), data(index(row), role.key()));
    return map;
}

RecordingInfoList* ConnectionListModelV2::getRecordingInfoList(int index)
{
    // The result is never null. A negative index, such as the -1 of singleLoggerRow, quietly gets
    // the shared empty list, while one past the end is logged as well.
    if (index < 0)
        return emptyRecordingInfoList.get();
    ConnectionListItem* item = itemAt(index);
    if (item == nullptr) {
        KIVLOG(INFO) << "Accessing null recording list";
        return emptyRecordingInfoList.get();
    }
    // The row keeps ownership, so the pointer holds only as long as the row does; resetting a dock
    // slot keeps the same list object.
    return item->recordingInfoList.get();
}

void ConnectionListModelV2::rowChanged(int row)
{
    // No roles are named, which tells views to read all of them again.
    emit dataChanged(index(row), index(row));
}

void ConnectionListModelV2::forEachItem(const RowVisit& visit)
{
    // The number advances over empty slots too, so it stays the model row that rowChanged expects
    // although empty slots are not visited. A visit must not add or remove rows, as that would
    // upset the loops over the containers.
    int row = 0;
    for (auto& [identifier, rows] : docks) {
        for (auto& item : rows) {
            if (item->stage0Connected)
                visit(*item, row);
            ++row;
        }
    }
    // No check of stage0Connected is needed here, because copyIdentity sets it before an undocked
    // row is added.
    for (auto& item : undockedRows)
        visit(*item, row++);
}

void ConnectionListModelV2::forEachItemWithDevice(ConnectionManager& manager, const char* failure,
                                                  const DeviceVisit& visit)
{
    forEachItem([&](ConnectionListItem& item, int row) {
        // The index stored in the row may no longer name a device, for instance when loggers were
        // pulled since the last stage 0. Such a row is logged and keeps its old values, and the
        // walk goes on to the next one.
        try {
            visit(item, row, manager.getDevice(item.deviceType, static_cast<unsigned>(item.deviceIndex)));
        } catch (const ConnectionManager::InvalidDeviceIndex&) {
            KIVLOG(WARNING) << failure;
        }
    });
}

// ---- Stage 0: rows follow the docks and devices found ----

void ConnectionListModelV2::updateListStage0(ConnectionManager& manager)
{
    setNumDownloadable(0);
    setNumProgrammable(0);
    setNumMk3Micros(0);
    setNumMk4s(0);
    setMaxNumDays(0);
    setNumBatteryDisconnected(0);
    numBatteryUnread_ = 0;

    // The order matters. Docks come first because the later steps ask dockRowOf where a device
    // belongs. Vanished loggers go before new ones are placed, because placeDockedDevices passes
    // over a slot that is still marked stage0Connected.
    updateMotiDocks(manager);
    removeVanishedUndockedRows(manager);
    emptyVanishedDockRows(manager);
    placeDockedDevices(manager);
    addNewUndockedDevices(manager);
    // Sent on each run, even when the number of rows is the same as before.
    emit countChanged();
}

void ConnectionListModelV2::updateMotiDocks(ConnectionManager& manager)
{
    const std::vector<std::string>& found = manager.getMotiDockIdentifiers();
    for (auto dock = docks.begin(); dock != docks.end();) {
        if (std::find(found.begin(), found.end(), dock->first) != found.end()) {
            ++dock;
            continue;
        }
        // Worked out before the erase, while the iterator still tells the dock's place: removing
        // the third dock takes out rows 14 to 20.
        const int first = static_cast<int>(std::distance(docks.begin(), dock)) * kSlotsPerDock;
        beginRemoveRows(QModelIndex(), first, first + kSlotsPerDock - 1);
        dock = docks.erase(dock);
        endRemoveRows();
    }

    for (const std::string& identifier : found) {
        // Finds either the dock itself or the place that keeps the identifiers sorted. An
        // identifier listed twice is found the second time and adds no second dock.
        const auto place = docks.lower_bound(identifier);
        if (place != docks.end() && place->first == identifier)
            continue;
        const int first = static_cast<int>(std::distance(docks.begin(), place)) * kSlotsPerDock;
        const QString colour = colourCodeOf(identifier);
        DockRows rows;
        for (std::size_t slot = 0; slot < rows.size(); ++slot) {
            // New slots start empty and know only their place and colour; the letter follows
            // below, once the positions of all docks are settled.
            rows[slot] = std::make_unique<ConnectionListItem>(0, ConnectionListItem::kNotInDock, QString());
            rows[slot]->dockSlotIndex = static_cast<unsigned>(slot);
            rows[slot]->dockColourCode = colour;
        }
        beginInsertRows(QModelIndex(), first, first + kSlotsPerDock - 1);
        docks.emplace_hint(place, identifier, std::move(rows));
        endInsertRows();
    }

    setNumMotiDocks(static_cast<quint32>(docks.size()));

    // Labels are given afresh to all docks, since one added or removed shifts those after it: a
    // dock sorted in front of A takes that letter and the old one becomes B.
    std::size_t position = 0;
    int row = 0;
    for (auto& [identifier, rows] : docks) {
        const QString letter = dockLetter(position++);
        for (auto& item : rows) {
            item->dockIdentifier = letter;
            rowChanged(row++);
        }
    }
}

ConnectionListItem* ConnectionListModelV2::dockRowOf(const AttachedDevice& device) const
{
    // Devices count slots from 1 and the array from 0, so slot 7 is element 6. A slot below 1 or
    // above 7 and a dock without rows all give null, which the stage 0 steps take to mean an
    // undocked device.
    const int slot = device.getMotiDockSlotIndex();
    if (slot < 1 || slot > kSlotsPerDock)
        return nullptr;
    const auto dock = docks.find(device.getMotiDockIdentifier());
    return dock == docks.end() ? nullptr : dock->second[static_cast<std::size_t>(slot - 1)].get();
}

// A device that no dock row can hold (a slot number beyond the dock's seven, or a dock that
// was not listed) is shown as an undocked row, so that it is still seen and counted.
bool ConnectionListModelV2::showsLogger(const ConnectionListItem& item, const AttachedDevice& device)
{
    // All four values have to agree with what copyIdentity stored. The device index is left out on
    // purpose of the comparison, because it is refreshed for a row that matches.
    return qText(device.getProductionCode()) == item.productionCode
        && qText(device.getFtdiDescription()) == item.ftdiDescription && device.getLocationId() == item.usbLocationId
        && qText(device.getSerialNumber()) == item.serialNumber;
}

void ConnectionListModelV2::removeVanishedUndockedRows(ConnectionManager& manager)
{
    // One flag for each row, set when a device still matches it. A logger that has moved into a
    // dock slot is skipped below, so its undocked row stays unmatched and is removed.
    std::vector<bool> matched(undockedRows.size(), false);
    manager.forEachDeviceWithIndex([&](int, unsigned index, AttachedDevice& device) {
        if (dockRowOf(device) != nullptr)
            return;
        for (std::size_t n = 0; n < undockedRows.size(); ++n) {
            if (showsLogger(*undockedRows[n], device)) {
                // The logger may stand at another index after a new search for devices, and later
                // updates look it up by this number.
                undockedRows[n]->deviceIndex = static_cast<int>(index);
                matched[n] = true;
            }
        }
    });
    // Going from the back keeps the lower positions, and with them the flags in matched, in step
    // while rows are erased.
    for (std::size_t n = undockedRows.size(); n-- > 0;) {
        if (matched[n])
            continue;
        const int row = firstUndockedRow() + static_cast<int>(n);
        beginRemoveRows(QModelIndex(), row, row);
        undockedRows.erase(undockedRows.begin() + static_cast<std::ptrdiff_t>(n));
        endRemoveRows();
    }
}

void ConnectionListModelV2::emptyVanishedDockRows(ConnectionManager& manager)
{
    int row = 0;
    for (auto& dock : docks) {
        const std::string& identifier = dock.first;
        for (auto& item : dock.second) {
            if (item->stage0Connected) {
                // Stays false both when the slot is now empty and when another logger sits in it;
                // either way the row is emptied.
                bool found = false;
                manager.forEachDeviceWithIndex([&](int, unsigned index, AttachedDevice& device) {
                    // Another logger put into the slot since is placed afresh: the row must
                    // not go on naming the one that left.
                    if (device.getMotiDockSlotIndex() == static_cast<int>(item->dockSlotIndex) + 1
                        && device.getMotiDockIdentifier() == identifier && showsLogger(*item, device)) {
                        item->deviceIndex = static_cast<int>(index);
                        found = true;
                    }
                });
                if (!found) {
                    // This also clears stage0Connected, which frees the slot for
                    // placeDockedDevices in the same run, while the slot number, letter and colour
                    // stay.
                    item->reset();
                    rowChanged(row);
                }
            }
            ++row;
        }
    }
}

void ConnectionListModelV2::placeDockedDevices(ConnectionManager& manager)
{
    manager.forEachDeviceWithIndex([&](int deviceType, unsigned index, AttachedDevice& device) {
        ConnectionListItem* item = dockRowOf(device);
        // A slot that is still marked was confirmed by emptyVanishedDockRows and needs no new
        // copy. Of two devices reporting the same slot, the first one visited keeps it.
        if (item == nullptr || item->stage0Connected)
            return;
        copyIdentity(*item, device, deviceType, index);
        const auto dock = docks.find(device.getMotiDockIdentifier());
        // The dock's position times seven plus the slot gives the row: slot index 3 of the second
        // dock is row 10.
        rowChanged(static_cast<int>(std::distance(docks.begin(), dock)) * kSlotsPerDock
                   + static_cast<int>(item->dockSlotIndex));
    });
}

void ConnectionListModelV2::addNewUndockedDevices(ConnectionManager& manager)
{
    manager.forEachDeviceWithIndex([&](int deviceType, unsigned index, AttachedDevice& device) {
        if (dockRowOf(device) != nullptr)
            return;
        // Rows added earlier in this same walk are searched too, so devices that agree in all four
        // values share one row.
        const bool known = std::any_of(undockedRows.begin(), undockedRows.end(),
                                       [&](const auto& item) { return showsLogger(*item, device); });
        if (known)
            return;
        auto item = std::make_unique<ConnectionListItem>(deviceType, static_cast<int>(index),
                                                         qText(device.getSerialNumber()));
        // The constructor has reset the type and serial number, so this call is what gives the row
        // its identity. It comes before beginInsertRows so that views read a filled row.
        copyIdentity(*item, device, deviceType, index);
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        undockedRows.push_back(std::move(item));
        endInsertRows();
    });
}

void ConnectionListModelV2::copyIdentity(ConnectionListItem& item, AttachedDevice& device, int deviceType,
                                         unsigned deviceIndex)
{
    // This flag marks the row as holding a logger: forEachItem, singleLoggerRow and the next stage
    // 0 go by it.
    item.stage0Connected = true;
    item.serialNumber = qText(device.getSerialNumber());
    item.deviceIndex = static_cast<int>(deviceIndex);
    item.deviceType = deviceType;
    item.productionCode = qText(device.getProductionCode());
    item.ftdiDescription = qText(device.getFtdiDescription());
    item.usbLocationId = device.getLocationId();
}

// ---- Stages 1 to 8 ----

namespace {

const char* const kStageFailures[] = {
    "invalid list index: update list stage 1", "invalid list index: update list stage 2",
    "invalid list index: update list stage 3", "invalid list index: update list stage 4",
    "invalid list index: update list stage 5", "invalid list index: update list stage 6",
    "invalid list index: update list stage 7", "invalid list index: update list stage 8",
};

const char* stageFailure(int stage)
{
    // Stage 1 uses element 0 and stage 8 element 7; any other number would read outside the array.
    return kStageFailures[stage - 1];
}

}  // namespace

void ConnectionListModelV2::updateRows(ConnectionManager& manager, const char* failure, const RowCopy& copy)
{
    forEachItemWithDevice(manager, failure, [&](ConnectionListItem& item, int row, AttachedDevice& device) {
        // The copy comes first, because views may read the row as soon as rowChanged is sent. The
        // signal goes out for each row copied, whether or not a value differs.
        copy(item, device);
        rowChanged(row);
    });
}

void ConnectionListModelV2::copyPortFlags(ConnectionListItem& item, AttachedDevice& device)
{
    item.stage1Connected = device.getFtdiConnected();
    // A failed connection goes no further and so counts as complete; for the others the flag is
    // false until copyRecordingInfo or stage 8 sets it.
    item.connectionComplete = device.getConnectionFailed();
}

void ConnectionListModelV2::copyHandshakeFlags(ConnectionListItem& item, AttachedDevice& device)
{
    item.stage2Connected = device.getKivConnected();
    item.connectionComplete = device.getConnectionFailed();
}

void ConnectionListModelV2::updateListStage1(ConnectionManager& manager)
{
    updateRows(manager, stageFailure(1), copyPortFlags);
}

void ConnectionListModelV2::updateListStage2(ConnectionManager& manager)
{
    updateRows(manager, stageFailure(2), copyHandshakeFlags);
}

void ConnectionListModelV2::updateListStage3(ConnectionManager& manager)
{
    updateRows(manager, stageFailure(3), copyDeviceInfo);
}

void ConnectionListModelV2::updateListStage4(ConnectionManager& manager)
{
    // Collected because copyRecordingInfo asks for it, but not read here; it is stage 8 that lets
    // a failed accelerometer change a count.
    bool accelFailed = false;
    updateRows(manager, stageFailure(4),
               [&](ConnectionListItem& item, AttachedDevice& device) { copyRecordingInfo(item, device, accelFailed); });
}

void ConnectionListModelV2::updateListStage5(ConnectionManager& manager)
{
    // Starts the second round with the copies of stage 1, so connectionComplete goes back to false
    // for a device that has not failed.
    updateRows(manager, stageFailure(5), copyPortFlags);
}

void ConnectionListModelV2::updateListStage6(ConnectionManager& manager)
{
    updateRows(manager, stageFailure(6), copyHandshakeFlags);
}

void ConnectionListModelV2::updateListStage7(ConnectionManager& manager)
{
    updateRows(manager, stageFailure(7), [](ConnectionListItem& item, AttachedDevice& device) {
        copyDeviceInfo(item, device);
        if (device.getMemoryEmpty())
            item.recordingInfoList->setSlowProgress(true);
    });
}

void ConnectionListModelV2::updateListStage8(ConnectionManager& manager)
{
    setBVerifiedDataInList(false);
    // copyRecordingInfoAndCount adds to these counts one row at a time, so without the zeros a
    // second stage 8 would count the same loggers twice.
    setNumDownloadable(0);
    setNumProgrammable(0);
    setNumLowBattery(0);
    setNumMk3Micros(0);
    setNumMk4s(0);
    setNumMk4Plusses(0);
    // Shared by all rows: one logger with a failed check is enough to bring numProgrammable_ from,
    // say, 6 to 0 for the whole list.
    bool accelFailed = false;
    updateRows(manager, stageFailure(8), [&](ConnectionListItem& item, AttachedDevice& device) {
        copyRecordingInfoAndCount(item, device, accelFailed);
    });
    setBVerifiedDataInList(false);
    // A logger whose accelerometer failed its check must not be sent out on a new recording.
    setNumProgrammable(accelFailed ? 0 : numProgrammable_);
}

void ConnectionListModelV2::copyDeviceInfo(ConnectionListItem& item, AttachedDevice& device)
{
    item.stage3Connected = device.getDeviceInfoRead();
    // The row has to follow the device's serial number, since showsLogger compares the two and a
    // stale one would make the next stage 0 take the logger for another.
    item.serialNumber = qText(device.getSerialNumber());
    item.batteryValue = device.getBatteryVoltage();
    item.chargeCode = static_cast<quint32>(device.getBatteryLevel());
    item.firmware = static_cast<quint32>(device.getFirmwareVersion());
    item.deviceCode = static_cast<quint32>(device.getDeviceCode());
}

void ConnectionListModelV2::copyRecordingInfo(ConnectionListItem& item, AttachedDevice& device, bool& accelFailed)
{
    item.accelAxesSameValue = device.getAccelAxesSameValue();
    item.invalidAccelValues = device.getInvalidAccelValues();
    // Only ever raised, so a logger that passes cannot hide the failure of one visited before it.
    accelFailed = accelFailed || item.accelAxesSameValue || item.invalidAccelValues;

    RecordingInfoList& list = *item.recordingInfoList;
    // The old days go first, so that those of the next verification do not join them. Setting
    // VERIFYING then opens the row again, as updateVerifyState passes over rows in any other
    // state.
    list.wearTimeModel()->clear();
    list.setVerifyState(RecordingInfoList::VERIFYING);
    list.setDownloadProgress(0);
    list.setDownloadState(0);

    // A device whose recording information was never read holds no recording entry; it is
    // shown with the values of an empty header rather than read out of range.
    const RecordingInfo& info = device.getRecordingInfo();
    const DatxHeader header = info.getNumRecordings() > 0 ? info.getHeader(0) : DatxHeader();
    list.setIntendedDuration(static_cast<quint32>(header.getSetupDurationSeconds()));
    if (device.getMemoryEmpty()) {
        // An empty logger has no recording to describe, so the copy ends early, before the two
        // flags at the end. copyRecordingInfoAndCount sets both itself, which is how an empty
        // logger still completes in stage 8.
        list.setBadStop(device.getBadStop());
        return;
    }
    list.setFileCode(qText(header.fileCode));
    list.setStartDateTime(shownStart(header.startDateTime));
    const bool datesValid = header.startDateTime.isValidCalendarTime() && header.stopDateTime.isValidCalendarTime();
    // Taken from the header's own times, so the rounding in shownStart does not lengthen or
    // shorten it. Both ends must be calendar times before they are subtracted.
    list.setDuration(datesValid ? static_cast<quint32>(header.getDurationSeconds()) : 0);
    list.setAccelStuck(info.getAccelStuck());
    list.setBadStop(device.getBadStop());
    const int stopReason = header.getStopReason();
    // Reasons 2 and 3 both count as a low-battery stop; a reason other than these, 0 and 64 leaves
    // all three flags false.
    list.setLowBatteryStop(stopReason == kStopLowBattery || stopReason == kStopLowBatteryLate);
    list.setMemoryFullStop(stopReason == kStopMemoryFull);
    list.setStoppedOnUsb(stopReason == kStopUsbConnected);
    list.setBatteryDrainTest(header.getLastSectorFlag());
    list.setStartedImmediately(header.getStartMode() == kStartImmediately);
    list.setStartSecondsOffset(header.getSetupStartOffsetSeconds());
    list.setAlreadyDownloaded(device.getAlreadyDownloaded());
    list.setRecordingUnvouched(device.recordingUnvouched);
    item.stage4Connected = device.getRecordingInfoRead();
    item.connectionComplete = true;
}

void ConnectionListModelV2::copyRecordingInfoAndCount(ConnectionListItem& item, AttachedDevice& device,
                                                      bool& accelFailed)
{
    // Has to come first: it sets the stop flags from the stop reason, and the status byte below
    // may then raise one of them.
    copyRecordingInfo(item, device, accelFailed);
    RecordingInfoList& list = *item.recordingInfoList;
    list.setMemoryEmpty(device.getMemoryEmpty());
    list.setFutureRecording(device.getRecordingOffsetAll255());
    if (device.getBadStop()) {
        const RecordingInfo& info = device.getRecordingInfo();
        // Without a recording entry the byte counts as 0 and so falls below the limit. A byte of
        // 159 marks a low-battery stop whatever the stop reason said; one of 160 marks a bad stop.
        const unsigned statusByte = info.getNumRecordings() > 0 ? info.getHeader(0).getStatusByte() : 0;
        if (statusByte < kLowBatteryStatusByte)
            list.setLowBatteryStop(true);
        else
            list.setBadStop(true);
    }
    item.stage4Connected = device.getRecordingInfoRead();
    item.connectionComplete = true;
    // Only a logger whose recording information has been read is counted; the flags set above
    // still reach the row of one that is not.
    if (!item.stage4Connected)
        return;

    setNumDownloadable(numDownloadable_ + 1);
    // Other types count as downloadable alone, so the low-battery count below covers programmable
    // loggers only. There 3.9 volts counts and exactly 4.0 does not.
    if (isProgrammableType(item.deviceType)) {
        setNumProgrammable(numProgrammable_ + 1);
        if (item.deviceType == ConnectionManager::SLOT_MICRO)
            setNumMk3Micros(numMk3Micros_ + 1);
        else if (item.deviceType == ConnectionManager::SLOT_MK4)
            setNumMk4s(numMk4s_ + 1);
        else if (item.deviceType == ConnectionManager::SLOT_MK4PLUS)
            setNumMk4Plusses(numMk4Plusses_ + 1);
        if (device.getBatteryVoltage() < kLowBatteryVolts)
            setNumLowBattery(numLowBattery_ + 1);
    }
    // An empty logger has nothing to download, and the workflow downloads all or none.
    if (device.getMemoryEmpty())
        setNumDownloadable(0);
}

// ---- Jobs ----

void ConnectionListModelV2::updateBatteryTestState(ConnectionManager& manager)
{
    // Both counts start again here because the lambda adds to them row by row; a repeated test
    // would otherwise add to the last one.
    setNumBatteryDisconnected(0);
    numBatteryUnread_ = 0;
    const auto copyVerdict = [this](ConnectionListItem& item, AttachedDevice& device) {
        item.batteryTestOK = device.getBatteryConnected();
        if (!item.batteryTestOK)
            setNumBatteryDisconnected(numBatteryDisconnected_ + 1);
        // Counted apart from the verdict, so one logger can add to both counts, to one or to
        // neither.
        if (device.batteryUnread)
            ++numBatteryUnread_;
    };
    updateRows(manager, "invalid list index: battery test state", copyVerdict);
}

void ConnectionListModelV2::updateDownloadState(ConnectionManager& manager, DownloadManager&)
{
    forEachItemWithDevice(manager, "invalid list index: update download state",
                          [&](ConnectionListItem& item, int row, AttachedDevice& device) {
                              RecordingInfoList& list = *item.recordingInfoList;
                              const auto percent = DownloadManager::getDownloadProgressPercent(
                                  manager, item.deviceType, static_cast<unsigned>(item.deviceIndex));
                              const auto state = static_cast<quint32>(device.getDownloadState());
                              // Views are told only when the percentage or the state has moved, so
                              // an update that finds nothing new causes no redraw.
                              bool changed = false;
                              if (list.downloadProgress() != percent) {
                                  list.setDownloadProgress(percent);
                                  changed = true;
                              }
                              if (list.downloadState() != state) {
                                  list.setDownloadState(state);
                                  changed = true;
                              }
                              if (changed)
                                  rowChanged(row);
                          });
}

void ConnectionListModelV2::setVerifyFileHandle(int deviceType, int deviceIndex, int fileHandle)
{
    forEachItem([&](ConnectionListItem& item, int) {
        // The index alone does not name a device, as getDevice takes it together with the type, so
        // both have to match.
        if (item.deviceType == deviceType && item.deviceIndex == deviceIndex)
            item.recordingInfoList->setFileHandle(fileHandle);
    });
}

void ConnectionListModelV2::updateVerifyState(ConnectionManager&, KivFileManager& files)
{
    forEachItem([&](ConnectionListItem& item, int row) {
        RecordingInfoList& list = *item.recordingInfoList;
        // A settled row is left alone until copyRecordingInfo sets VERIFYING again, so its result
        // stays however often this is called.
        if (list.verifyState() != RecordingInfoList::VERIFYING)
            return;
        // The result for types outside isVerifiedType, which skip the switch.
        RecordingInfoList::VerifyState settled = RecordingInfoList::NO_VERIFY_INCOMPATIBLE;
        if (isVerifiedType(item.deviceType)) {
            switch (list.downloadState()) {
            case UI_DL_STATE_FAILED:
                settled = RecordingInfoList::NO_VERIFY_DOWNLOAD_FAILED;
                break;
            case UI_DL_STATE_FILE_CREATION_ERROR:
                settled = RecordingInfoList::NO_VERIFY_NO_FILE_FOUND;
                break;
            case UI_DL_STATE_IGNORE:
                settled = RecordingInfoList::NO_VERIFY_NO_DOWNLOAD;
                break;
            default:
                // Every other download state leads here. When the results are not there yet the
                // call changes nothing, the row stays VERIFYING and a later update tries again.
                fillVerificationResults(list, files, row);
                return;
            }
        }
        list.setVerifyState(settled);
        rowChanged(row);
    });
    setMaxNumDays(0);
}

void ConnectionListModelV2::fillVerificationResults(RecordingInfoList& list, KivFileManager& files, int row)
{
    // A negative handle names no file to look up. Like the other early returns here, this one
    // comes before anything is written, so the list is never left half filled.
    if (list.fileHandle() < 0)
        return;
    const auto handle = static_cast<FileHandle>(list.fileHandle());
    const KivAnalyser& analyser = files.getAnalyser(handle);
    if (!analyser.isAnalysed() || !analyser.hasPostAnalysis(DailySummaries::kKey))
        return;
    const auto* summaries = dynamic_cast<const DailySummaries*>(&analyser.getPostAnalysis(DailySummaries::kKey));
    const DatxFileValidator& validator = files.getValidator(handle);
    if (summaries == nullptr)
        return;
    const std::vector<DailySummaryRecord>& days = summaries->getDaySummaries();
    // Summaries of another validation than the validator's: a later update tries again.
    if (static_cast<std::size_t>(validator.getNumberOfDays()) != days.size())
        return;

    if (days.size() > maxNumDays_)
        setMaxNumDays(static_cast<quint32>(days.size()));
    // Starts with all days and loses one for each day too short to show: eight summaries of which
    // the last covers 40 seconds give a total of 7.
    auto totalDays = static_cast<quint32>(days.size());
    quint32 validDays = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        std::unique_ptr<WearTimeItem> item = wearTimeOfDay(days[i].duration, days[i].nonWearTime, days[i].stuckTime);
        if (!item) {
            --totalDays;
            continue;
        }
        // The index counts the dropped days too, so it still names the same day in the validator;
        // the equal sizes checked above keep it in range.
        const DayDataCharacteristics& day = validator.getDay(static_cast<int>(i));
        item->dominantSteppingDiceFace = day.dominantSteppingFace;
        item->dominantSittingDiceFace = day.dominantSittingFace;
        // wearTime is already in whole hours, so a valid day needs 21 after rounding: 20.5 hours
        // become 21 and count, 20.4 become 20 and do not.
        if (item->wearTime > kValidDayWearHours)
            ++validDays;
        list.wearTimeModel()->addItem(std::move(item));
    }
    list.setValidDays(validDays);
    list.setTotalDays(totalDays);
    // Set once the days are in. From now on updateVerifyState passes over the row, which keeps the
    // same days from being added twice.
    list.setVerifyState(RecordingInfoList::VERIFY_COMPLETE);
    rowChanged(row);
}

std::unique_ptr<WearTimeItem> ConnectionListModelV2::wearTimeOfDay(std::uint32_t daySeconds, double nonWearSeconds,
                                                                 double errorSeconds)
{
    // A day of 60 seconds gives no item and one of 61 does; on null the caller takes the day out
    // of its total.
    if (daySeconds < kShortestShownDaySeconds)
        return nullptr;
    const auto wholeHours = [](double hours) {
        return static_cast<float>(roundHalfAwayFromZero(static_cast<float>(hours)));
    };
    // The parts are rounded one by one and need not add up. A day of 86400 seconds with 7200 not
    // worn and 1800 in error has 77400 / 3600 = 21.5 hours of wear, shown as 22, beside 1 hour of
    // error and a total of 24.
    const float wear = wholeHours((daySeconds - (errorSeconds + nonWearSeconds)) / kSecondsPerHour);
    const float error = wholeHours(errorSeconds / kSecondsPerHour);
    const float total =
        static_cast<float>(roundHalfAwayFromZero(static_cast<float>(daySeconds) / static_cast<float>(kSecondsPerHour)));
    return std::make_unique<WearTimeItem>(wear, error, total);
}

void ConnectionListModelV2::updateProgrammingState(ConnectionManager& manager)
{
    QStringList unconfirmed;
    forEachItemWithDevice(manager, "invalid list index: update programming state",
                          [this, &unconfirmed](ConnectionListItem& item, int row, AttachedDevice& device) {
                              // Gathered ahead of the early return below, so a logger is listed
                              // whatever code its row holds.
                              if (device.getProgrammingState() == PROG_STATE_SUCCESS && device.setUpUnconfirmed)
                                  unconfirmed.append(item.serialNumber);
                              RecordingInfoList& list = *item.recordingInfoList;
                              // A failure set by the interface gives way here, and the next call
                              // works the code out from the device again. To see it in
                              // progFailedList_, updateProgFailedLists has to run before this
                              // method.
                              if (list.progCode() == PROG_CODE_FAILED_BY_USER_INTERFACE) {
                                  list.setProgCode(PROG_CODE_NOT_PROGRAMMABLE);
                                  rowChanged(row);
                                  return;
                              }
                              quint32 code = PROG_CODE_NOT_PROGRAMMABLE;
                              if (isVerifiedType(item.deviceType)) {
                                  switch (device.getProgrammingState()) {
                                  case PROG_STATE_SUCCESS:
                                      code = PROG_CODE_SUCCESSFUL;
                                      break;
                                  case PROG_STATE_FAILED:
                                      code = PROG_CODE_FAILED;
                                      break;
                                  case PROG_STATE_FAILED_BATTERY_CHECK:
                                      code = PROG_CODE_FAILED_BATTERY_CHECK;
                                      break;
                                  default:
                                      // Any state not named above counts as not programmed;
                                      // updateProgFailedLists may still list the logger as failed
                                      // once the programming has ended.
                                      code = PROG_CODE_NOT_PROGRAMMED;
                                  }
                              }
                              if (code != list.progCode()) {
                                  list.setProgCode(code);
                                  rowChanged(row);
                              }
                          });
    // Handed over in one piece after the walk, so a list with no unconfirmed loggers also replaces
    // the one before it.
    storeAndNotify(this, progUnconfirmedList_, unconfirmed, &ConnectionListModelV2::progUnconfirmedListChanged);
}

void ConnectionListModelV2::updateProgFailedLists()
{
    // QML reads the lists when it builds a panel; nothing binds to them.
    progFailedList_.clear();
    progFailedBatteryList_.clear();
    // Held aside because whether these loggers failed is known only after the last row has been
    // seen.
    QStringList leftUnprogrammed;
    bool anyProgrammed = false;
    forEachItem([&](ConnectionListItem& item, int) {
        const quint32 code = item.recordingInfoList->progCode();
        if (code == PROG_CODE_FAILED || code == PROG_CODE_FAILED_BY_USER_INTERFACE)
            progFailedList_.append(item.serialNumber);
        else if (code == PROG_CODE_FAILED_BATTERY_CHECK)
            progFailedBatteryList_.append(item.serialNumber);
        else if (code == PROG_CODE_NOT_PROGRAMMED)
            leftUnprogrammed.append(item.serialNumber);
        // One success is enough to keep the unreached loggers out. If three are still at
        // PROG_CODE_NOT_PROGRAMMED and none succeeded, all three join progFailedList_; had a
        // fourth succeeded, they would be in neither list.
        anyProgrammed |= code == PROG_CODE_SUCCESSFUL;
    });
    // Called once a programming has ended: when it set up no logger at all, the loggers it did
    // not reach (not connected, not through their stages) failed too, and the panel must not
    // announce a setup that happened nowhere.
    if (!anyProgrammed)
        progFailedList_.append(leftUnprogrammed);
}

void ConnectionListModelV2::clear()
{
    // Without rows the range below would run from 0 to -1, which beginRemoveRows does not allow.
    // The counts and lists are then left as they are too.
    if (rowCount() == 0)
        return;
    // The fields are written directly, without the setters used elsewhere; the row removal and
    // countChanged are the only signals sent from here.
    numDownloadable_ = 0;
    numProgrammable_ = 0;
    numMk3Micros_ = 0;
    numMk4s_ = 0;
    numMk4Plusses_ = 0;
    numDetected_ = 0;
    maxNumDays_ = 0;
    bVerifiedDataInList_ = false;
    numLowBattery_ = 0;
    numBatteryDisconnected_ = 0;
    numBatteryUnread_ = 0;
    numFirmwaresOutOfDate_ = 0;
    numMotiDocks_ = 0;
    progFailedList_.clear();
    progFailedBatteryList_.clear();
    progUnconfirmedList_.clear();
    // rowCount() is worked out from the two containers, so the range has to be taken before they
    // are emptied.
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    docks.clear();
    undockedRows.clear();
    endRemoveRows();
    emit countChanged();
}

}  // namespace kiv
