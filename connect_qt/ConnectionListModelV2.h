#pragma once
// The attached loggers as QML sees them: seven rows for every motiDOCK that is plugged in (one
// per slot, filled or empty), then one row per logger outside a dock. The workflow controller
// calls an update after every connection stage and device job; each copies what the rows show
// from the devices and keeps the counters the panels read. The model never talks to a device.
// GUI thread only.

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connect_qt/ConnectionListItem.h"
#include "connect_qt/RecordingInfoList.h"
#include "ui_common/Utilities/storeAndNotify.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;
class DownloadManager;
class KivFileManager;

class ConnectionListModelV2 : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(quint32 numDownloadable READ numDownloadable WRITE setNumDownloadable NOTIFY numDownloadableChanged)
    Q_PROPERTY(quint32 numProgrammable READ numProgrammable WRITE setNumProgrammable NOTIFY numProgrammableChanged)
    Q_PROPERTY(quint32 numMk3Micros READ numMk3Micros WRITE setNumMk3Micros NOTIFY numMk3MicrosChanged)
    Q_PROPERTY(quint32 numMk4s READ numMk4s WRITE setNumMk4s NOTIFY numMk4sChanged)
    Q_PROPERTY(quint32 numMk4Plusses READ numMk4Plusses WRITE setNumMk4Plusses NOTIFY numMk4PlussesChanged)
    Q_PROPERTY(quint32 numDetected READ numDetected WRITE setNumDetected NOTIFY numDetectedChanged)
    Q_PROPERTY(quint32 maxNumDays READ maxNumDays WRITE setMaxNumDays NOTIFY maxNumDaysChanged)
    Q_PROPERTY(bool bVerifiedDataInList READ bVerifiedDataInList WRITE setBVerifiedDataInList NOTIFY
                   verifiedDataInListChanged)
    Q_PROPERTY(QStringList progFailedList READ progFailedList WRITE setProgFailedList NOTIFY progFailedListChanged)
    Q_PROPERTY(QStringList progFailedBatteryList READ progFailedBatteryList WRITE setProgFailedBatteryList NOTIFY
                   progFailedBatteryListChanged)
    // Loggers set up as their echoes say while nothing they tell could confirm the set-up.
    Q_PROPERTY(QStringList progUnconfirmedList READ progUnconfirmedList NOTIFY progUnconfirmedListChanged)
    Q_PROPERTY(quint32 numLowBattery READ numLowBattery WRITE setNumLowBattery NOTIFY numLowBatteryChanged)
    Q_PROPERTY(quint32 numBatteryDisconnected READ numBatteryDisconnected WRITE setNumBatteryDisconnected NOTIFY
                   numBatteryDisconnectedChanged)
    Q_PROPERTY(quint32 numFirmwaresOutOfDate READ numFirmwaresOutOfDate WRITE setNumFirmwaresOutOfDate NOTIFY
                   numFirmwaresOutOfDateChanged)
    Q_PROPERTY(quint32 numMotiDocks READ numMotiDocks WRITE setNumMotiDocks NOTIFY numMotiDocksChanged)

public:
    static constexpr int kSlotsPerDock = 7;

    // The values of the device's download states.
    enum UI_KivDeviceDownloadState {
        UI_DL_STATE_NONE = 0,
        UI_DL_STATE_DOWNLOAD_IN_PROGRESS = 1,
        UI_DL_STATE_SUCCESSFUL = 2,
        UI_DL_STATE_FAILED = 3,
        UI_DL_STATE_CANCELLED = 4,
        UI_DL_STATE_IGNORE = 5,
        UI_DL_STATE_FILE_CREATION_ERROR = 6,
    };
    Q_ENUM(UI_KivDeviceDownloadState)

    // Shown by the panels of the family's firmware tools; this program never bootloads.
    enum UI_KivDeviceBootloadState {
        UI_FWU_STATE_NONE = 0,
        UI_FWU_STATE_UP_TO_DATE = 1,
        UI_FWU_STATE_IN_PROGRESS = 2,
        UI_FWU_STATE_SUCCESSFUL = 3,
        UI_FWU_STATE_IGNORE = 4,
        UI_FWU_HEX_LOAD_FAIL = 5,
        UI_FWU_STATE_BOOTLOAD_START_FAILED = 6,
        UI_FWU_STATE_BOOTLOAD_CONNECT_FAILED = 7,
        UI_FWU_STATE_ERASE_FAILED = 8,
        UI_FWU_STATE_WRITE_FAILED = 9,
        UI_FWU_STATE_EXIT_BOOTLOADER_FAILED = 10,
        UI_FWU_STATE_RECONNECT_FAILED = 11,
        UI_FWU_STATE_FINALISATION_FAILED = 12,
    };
    Q_ENUM(UI_KivDeviceBootloadState)

    enum Role {
        DeviceTypeRole = Qt::UserRole + 1,
        SerialNumberRole,
        FirmwareRole,
        ExpectedFirmwareRole,
        DockIdentifierRole,
        DockColourCodeRole,
        DockSlotIndexRole,
        Stage0ConnectedRole,
        Stage3ConnectedRole,
        Stage4ConnectedRole,
        ConnectionCompleteRole,
        BatteryValueRole,
        ChargeCodeRole,
        BatteryTestOKRole,
        AccelAxesSameValueRole,
        InvalidAccelValuesRole,
    };

    // Codes of RecordingInfoList::progCode.
    enum ProgCode : quint32 {
        PROG_CODE_NOT_UPDATED = 0,
        PROG_CODE_NOT_PROGRAMMABLE = 1,
        PROG_CODE_NOT_PROGRAMMED = 2,
        PROG_CODE_FAILED = 3,
        PROG_CODE_FAILED_BATTERY_CHECK = 4,
        PROG_CODE_SUCCESSFUL = 5,
        // Written by QML only.
        PROG_CODE_FAILED_BY_USER_INTERFACE = 6,
    };

    explicit ConnectionListModelV2(QObject* parent = nullptr);
    ~ConnectionListModelV2() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every role of the row by its name; invalid values for a row that does not exist.
    Q_INVOKABLE QVariantMap get(int row) const;
    // Never null: a row that does not exist gets an empty list that belongs to the model.
    Q_INVOKABLE kiv::RecordingInfoList* getRecordingInfoList(int index);
    // The row of the one logger the list holds, -1 when it holds none or several. A dock's
    // slot rows count only while a logger sits in the slot.
    int singleLoggerRow() const;

    void updateListStage0(ConnectionManager& manager);
    void updateListStage1(ConnectionManager& manager);
    void updateListStage2(ConnectionManager& manager);
    void updateListStage3(ConnectionManager& manager);
    void updateListStage4(ConnectionManager& manager);
    void updateListStage5(ConnectionManager& manager);
    void updateListStage6(ConnectionManager& manager);
    void updateListStage7(ConnectionManager& manager);
    void updateListStage8(ConnectionManager& manager);
    void updateBatteryTestState(ConnectionManager& manager);
    void updateDownloadState(ConnectionManager& manager, DownloadManager& downloads);
    void setVerifyFileHandle(int deviceType, int deviceIndex, int fileHandle);
    // Settles the verification of every row still verifying: from its download state, or from
    // the daily summaries of its verified file once they are there.
    void updateVerifyState(ConnectionManager& manager, KivFileManager& files);
    // Fills the row's wear-time model from the daily summaries of its file; nothing happens
    // until the file is analysed and its summaries match the validator's days.
    void fillVerificationResults(RecordingInfoList& list, KivFileManager& files, int row);
    // The chart row of one recording day from its length and its non-wear and data-error
    // seconds, all hours whole; null for a day too short to show.
    static std::unique_ptr<WearTimeItem> wearTimeOfDay(std::uint32_t daySeconds, double nonWearSeconds,
                                                       double errorSeconds);
    void updateProgrammingState(ConnectionManager& manager);
    void updateProgFailedLists();
    void clear();

    int count() const { return rowCount(); }
    quint32 numDownloadable() const { return numDownloadable_; }
    quint32 numProgrammable() const { return numProgrammable_; }
    quint32 numMk3Micros() const { return numMk3Micros_; }
    quint32 numMk4s() const { return numMk4s_; }
    quint32 numMk4Plusses() const { return numMk4Plusses_; }
    quint32 numDetected() const { return numDetected_; }
    quint32 maxNumDays() const { return maxNumDays_; }
    bool bVerifiedDataInList() const { return bVerifiedDataInList_; }
    QStringList progFailedList() const { return progFailedList_; }
    QStringList progFailedBatteryList() const { return progFailedBatteryList_; }
    QStringList progUnconfirmedList() const { return progUnconfirmedList_; }
    quint32 numLowBattery() const { return numLowBattery_; }
    quint32 numBatteryDisconnected() const { return numBatteryDisconnected_; }
    // Loggers the battery test had no whole reading from: neither good nor bad, to be tried again.
    quint32 numBatteryUnread() const { return numBatteryUnread_; }
    quint32 numFirmwaresOutOfDate() const { return numFirmwaresOutOfDate_; }
    quint32 numMotiDocks() const { return numMotiDocks_; }

    void setNumDownloadable(quint32 value)
    {
        storeAndNotify(this, numDownloadable_, value, &ConnectionListModelV2::numDownloadableChanged);
    }
    void setNumProgrammable(quint32 value)
    {
        storeAndNotify(this, numProgrammable_, value, &ConnectionListModelV2::numProgrammableChanged);
    }
    void setNumMk3Micros(quint32 value)
    {
        storeAndNotify(this, numMk3Micros_, value, &ConnectionListModelV2::numMk3MicrosChanged);
    }
    void setNumMk4s(quint32 value) { storeAndNotify(this, numMk4s_, value, &ConnectionListModelV2::numMk4sChanged); }
    void setNumMk4Plusses(quint32 value)
    {
        storeAndNotify(this, numMk4Plusses_, value, &ConnectionListModelV2::numMk4PlussesChanged);
    }
    void setNumDetected(quint32 value)
    {
        storeAndNotify(this, numDetected_, value, &ConnectionListModelV2::numDetectedChanged);
    }
    void setMaxNumDays(quint32 value)
    {
        storeAndNotify(this, maxNumDays_, value, &ConnectionListModelV2::maxNumDaysChanged);
    }
    void setBVerifiedDataInList(bool value)
    {
        storeAndNotify(this, bVerifiedDataInList_, value, &ConnectionListModelV2::verifiedDataInListChanged);
    }
    void setProgFailedList(const QStringList& value)
    {
        storeAndNotify(this, progFailedList_, value, &ConnectionListModelV2::progFailedListChanged);
    }
    void setProgFailedBatteryList(const QStringList& value)
    {
        storeAndNotify(this, progFailedBatteryList_, value, &ConnectionListModelV2::progFailedBatteryListChanged);
    }
    void setNumLowBattery(quint32 value)
    {
        storeAndNotify(this, numLowBattery_, value, &ConnectionListModelV2::numLowBatteryChanged);
    }
    void setNumBatteryDisconnected(quint32 value)
    {
        storeAndNotify(this, numBatteryDisconnected_, value, &ConnectionListModelV2::numBatteryDisconnectedChanged);
    }
    void setNumFirmwaresOutOfDate(quint32 value)
    {
        storeAndNotify(this, numFirmwaresOutOfDate_, value, &ConnectionListModelV2::numFirmwaresOutOfDateChanged);
    }
    void setNumMotiDocks(quint32 value)
    {
        storeAndNotify(this, numMotiDocks_, value, &ConnectionListModelV2::numMotiDocksChanged);
    }

signals:
    void countChanged();
    void numDownloadableChanged();
    void numProgrammableChanged();
    void numMk3MicrosChanged();
    void numMk4sChanged();
    void numMk4PlussesChanged();
    void numDetectedChanged();
    void maxNumDaysChanged();
    void verifiedDataInListChanged();
    void progFailedListChanged();
    void progFailedBatteryListChanged();
    void progUnconfirmedListChanged();
    void numLowBatteryChanged();
    void numBatteryDisconnectedChanged();
    void numFirmwaresOutOfDateChanged();
    void numMotiDocksChanged();

private:
    using DockRows = std::array<std::unique_ptr<ConnectionListItem>, kSlotsPerDock>;
    using RowVisit = std::function<void(ConnectionListItem&, int row)>;
    using DeviceVisit = std::function<void(ConnectionListItem&, int row, AttachedDevice&)>;
    using RowCopy = std::function<void(ConnectionListItem&, AttachedDevice&)>;

    ConnectionListItem* itemAt(int row) const;
    int firstUndockedRow() const { return static_cast<int>(docks.size()) * kSlotsPerDock; }
    // Docked rows whose slot holds a device found by stage 0, then every undocked row.
    void forEachItem(const RowVisit& visit);
    // forEachItem with each row's device; a row whose device index the manager rejects is
    // logged with `failure` and skipped.
    void forEachItemWithDevice(ConnectionManager& manager, const char* failure, const DeviceVisit& visit);
    // forEachItemWithDevice with every visited row announced after `copy`.
    void updateRows(ConnectionManager& manager, const char* failure, const RowCopy& copy);
    void rowChanged(int row);

    void updateMotiDocks(ConnectionManager& manager);
    void removeVanishedUndockedRows(ConnectionManager& manager);
    void emptyVanishedDockRows(ConnectionManager& manager);
    void placeDockedDevices(ConnectionManager& manager);
    void addNewUndockedDevices(ConnectionManager& manager);
    // The dock row that a device sits in, or null when the device has no dock row.
    ConnectionListItem* dockRowOf(const AttachedDevice& device) const;
    // The row's identity is the device's: same production code, description, USB location and serial.
    static bool showsLogger(const ConnectionListItem& item, const AttachedDevice& device);

    static void copyPortFlags(ConnectionListItem& item, AttachedDevice& device);
    static void copyHandshakeFlags(ConnectionListItem& item, AttachedDevice& device);
    static void copyIdentity(ConnectionListItem& item, AttachedDevice& device, int deviceType, unsigned deviceIndex);
    static void copyDeviceInfo(ConnectionListItem& item, AttachedDevice& device);
    static void copyRecordingInfo(ConnectionListItem& item, AttachedDevice& device, bool& accelFailed);
    void copyRecordingInfoAndCount(ConnectionListItem& item, AttachedDevice& device, bool& accelFailed);

    // Ordered by identifier, byte by byte.
    std::map<std::string, DockRows> docks;
    std::vector<std::unique_ptr<ConnectionListItem>> undockedRows;
    std::unique_ptr<RecordingInfoList> emptyRecordingInfoList;

    quint32 numDownloadable_ = 0;
    quint32 numProgrammable_ = 0;
    quint32 numMk3Micros_ = 0;
    quint32 numMk4s_ = 0;
    quint32 numMk4Plusses_ = 0;
    quint32 numDetected_ = 0;
    quint32 maxNumDays_ = 0;
    bool bVerifiedDataInList_ = false;
    QStringList progFailedList_;
    QStringList progFailedBatteryList_;
    QStringList progUnconfirmedList_;
    quint32 numLowBattery_ = 0;
    quint32 numBatteryDisconnected_ = 0;
    quint32 numBatteryUnread_ = 0;
    quint32 numFirmwaresOutOfDate_ = 0;
    quint32 numMotiDocks_ = 0;
};

}  // namespace kiv
