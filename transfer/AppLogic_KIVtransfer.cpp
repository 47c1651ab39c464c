/*
 * Takes a plugged-in logger along one road: connection stages, battery test, download,
 * verification, upload, deletion of the local file and setup of a new recording.
 * triggerConnection() begins a road, and signals, cloud answers and delayed steps carry it on.
 * road_ numbers the roads so that delayed steps of an abandoned one are dropped, and guarded()
 * turns an exception into the device error panel. The state kept per recording (0 downloaded, 1
 * verification over, 2 uploaded, -1 logger programmed) decides whether a later connection
 * downloads it again. A device that arrives at a busy time is remembered in deviceWaits_.
 */
#include "transfer/AppLogic_KIVtransfer.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QQmlEngine>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/RecordingValidationLogRecord.h"
#include "connect_qt/Cloud/API_SendDatxFiles.h"
#include "connect_qt/Cloud/CloudLogging.h"
#include "connect_qt/ConnectionListModelV2.h"
#include "connect_qt/RecordingInfoList.h"
#include "connect_qt/WearTimeModel.h"
#include "core/analysis/DailySummaries.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "transfer/BatteryTestLogic.h"
#include "transfer/Cloud/API_DevicePermission.h"
#include "transfer/Cloud/API_RemoteRecordingParams.h"
#include "transfer/ConnectionLogic.h"
#include "transfer/DownloadLogic.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "transfer/SetupRecordingsLogic.h"
#include "transfer/UIState_KIVtransfer.h"
#include "ui_common/Cloud/KivCloudAuth.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {

namespace {

using Panel = UIState_KIVtransfer::Panel;

// Pauses in milliseconds that after() puts between two steps. A new road may begin during such a
// pause, which is why after() checks the road number. kVerifyPollMs is different: it is the
// repeating interval of verifyTimer_.
constexpr int kStage1DelayMs = 300;
constexpr int kStageDelayMs = 200;
constexpr int kBatteryTestToDownloadMs = 1000;
constexpr int kDownloadToVerifyMs = 600;
constexpr int kVerifyToUploadMs = 800;
constexpr int kUploadToCompletionMs = 500;
constexpr int kConfirmToProgrammingMs = 1000;
constexpr int kVerifyPollMs = 200;

// recordingKey() writes the recording's start in this format into the database key. With another
// format the rows already stored would no longer match, and their recordings would count as not
// uploaded.
constexpr const char* kStartTextFormat = "yyyy-MM-dd hh:mm:ss.zzz";
constexpr const char* kDatxExtension = ".datx";
// The serial the road uses when the list does not hold exactly one logger.
constexpr const char* kNoSingleSerial = "TEST_SERIAL";

// Micro, MK4 and MK4Plus: the families whose recordings the verification reads.
bool isVerifiable(int listSlot)
{
    // Relies on the numbering of the slots: a family counts as verifiable when its slot is not
    // above SLOT_MK4PLUS, so a slot added below that one would be verified too.
    return listSlot <= ConnectionManager::SLOT_MK4PLUS;
}

// Keeps whole seconds only: 14:07:09.250 becomes 14:07:09. The time is taken as it stands, with no
// change of time zone.
DateTime toDateTime(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return DateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

}  // namespace

// Creates the parts and wires their signals to the steps of the road; no connection is started
// here. The four logics for connection, battery test, download and setup are made in the body, and
// must exist before the connect() calls below take their pointers.
AppLogic_KIVtransfer::AppLogic_KIVtransfer(DBManager* databaseManager, const AppPaths& appPaths)
    : AppLogic(appPaths),
      uiState_(std::make_unique<UIState_KIVtransfer>()),
      settings_(std::make_unique<SettingsState_KIVtransfer>()),
      connectionListModel_(std::make_unique<ConnectionListModelV2>()),
      dbTables_(databaseManager),
      cloudLogging_(std::make_unique<CloudLogging>(dbTables_)),
      devicePermission_(std::make_unique<API_DevicePermission>()),
      remoteRecordingParams_(std::make_unique<API_RemoteRecordingParams>()),
      sendDatxFiles_(std::make_unique<API_SendDatxFiles>())
{
    // Offline until the cloud has answered: no log upload is tried before a sign-in.
    setOfflineMode(true);
    setSoftwareVersion(kSoftwareVersion);
    // This tool keeps its login in memory only.
    cloudAuth().setSaveLoginFiles(false);

    connectionLogic_ = std::make_unique<ConnectionLogic>(usbManager_);
    batteryTestLogic_ = std::make_unique<BatteryTestLogic>(usbManager_);
    downloadLogic_ = std::make_unique<DownloadLogic>(usbManager_);
    setupRecordingsLogic_ = std::make_unique<SetupRecordingsLogic>(usbManager_);

    dbTables_.initialiseTables(databaseManager);
    dbTables_.setSoftwareVersion(std::string("KIVtransfer v") + kSoftwareVersion);

    batchProcessor_.setKeepFileData(0);
    fileManager_.addPostAnalysis(DailySummaries::kKey);
    fileManager_.getProcessingOptions().setAnalysisCode("VALI");

    cloudAnswerTimer_.setObjectName("cloudAnswerTimer");
    cloudAnswerTimer_.setSingleShot(true);
    cloudAnswerTimer_.setInterval(kCloudAnswerTimeoutMs);
    connect(&cloudAnswerTimer_, &QTimer::timeout, this, [this] { onCloudAnswerTimeout(); });
    // A sign-in can end in two ways, and both signals lead to the same handler. It acts only while
    // plugInAwaitsSignIn_ is set, so hearing both for one sign-in does no harm.
    connect(this, &AppLogic::failedLoginChanged, this, [this] { onSignInStatusChanged(); });
    connect(this, &AppLogic::authorisedChanged, this, [this] { onSignInStatusChanged(); });

    using Self = AppLogic_KIVtransfer;
    connect(cloudLogging_.get(), &CloudLogging::notifyOffline, this, &AppLogic::setOfflineMode);
    connect(devicePermission_.get(), &API_DevicePermission::requestPermissionSuccess, this,
            &Self::onRequestDevicePermissionSuccess);
    connect(devicePermission_.get(), &API_DevicePermission::requestPermissionFailed, this,
            &Self::onRequestDevicePermissionFailed);
    connect(remoteRecordingParams_.get(), &API_RemoteRecordingParams::requestRecordingParamsSuccess, this,
            &Self::onRequestRecordingParamsSuccess);
    connect(remoteRecordingParams_.get(), &API_RemoteRecordingParams::requestRecordingParamsFailed, this,
            &Self::onRequestRecordingParamsFailed);
    connect(sendDatxFiles_.get(), &API_SendDatxFiles::sendFilesSuccess, this, &Self::onSendDatxFilesSuccess);
    connect(sendDatxFiles_.get(), &API_SendDatxFiles::sendFilesFailed, this, &Self::onSendDatxFilesFailed);
    connect(sendDatxFiles_.get(), &API_SendDatxFiles::uploadProgress, this, &Self::onSendDatxFilesProgress);

    ConnectionLogic* connection = connectionLogic_.get();
    connect(connection, &ConnectionLogic::noDevices, this, &Self::onNoDevices);
    connect(connection, &ConnectionLogic::stage0Complete, this, &Self::onStage0Complete);
    connect(connection, &ConnectionLogic::stage1Complete, this, &Self::onStage1Complete);
    connect(connection, &ConnectionLogic::stage2Complete, this, &Self::onStage2Complete);
    connect(connection, &ConnectionLogic::stage3Complete, this, &Self::onStage3Complete);
    connect(connection, &ConnectionLogic::stage4Complete, this, &Self::onStage4Complete);
    connect(connection, &ConnectionLogic::stage5Complete, this, &Self::onStage5Complete);
    connect(connection, &ConnectionLogic::stage6Complete, this, &Self::onStage6Complete);
    connect(connection, &ConnectionLogic::stage7Complete, this, &Self::onStage7Complete);
    connect(connection, &ConnectionLogic::stage8Complete, this, &Self::onStage8Complete);
    connect(connection, &ConnectionLogic::connectionError, this, &Self::onConnectionError);
    connect(batteryTestLogic_.get(), &BatteryTestLogic::batteryTestComplete, this, &Self::onBatteryTestComplete);
    connect(batteryTestLogic_.get(), &BatteryTestLogic::batteryTestError, this, &Self::onBatteryTestError);
    connect(downloadLogic_.get(), &DownloadLogic::downloadInProgress, this, &Self::onDownloadInProgress);
    connect(downloadLogic_.get(), &DownloadLogic::downloadError, this, &Self::onDownloadError);
    connect(downloadLogic_.get(), &DownloadLogic::downloadComplete, this, &Self::onDownloadComplete);
    connect(setupRecordingsLogic_.get(), &SetupRecordingsLogic::recordingSetupError, this,
            &Self::onSetupRecordingsError);
    connect(setupRecordingsLogic_.get(), &SetupRecordingsLogic::recordingSetupComplete, this,
            &Self::onSetupRecordingsComplete);
    // This timer repeats: checkVerifyFiles() is called at each tick until stopVerification() stops
    // it.
    connect(&verifyTimer_, &QTimer::timeout, this, &Self::checkVerifyFiles);

    usbManager_.setDeviceLogFolder(appPaths.userLogsFolder);
    // The settings are loaded later; the download sets its folder again when it starts.
    usbManager_.setDownloadFolder(settings_->transferFilesFolder().toStdString());
}

AppLogic_KIVtransfer::~AppLogic_KIVtransfer()
{
    verifyTimer_.stop();
    cloudAnswerTimer_.stop();
    // A job still running reads the devices that the manager is about to delete; a download is
    // ended where it is rather than waited out.
    usbManager_.endRunningJob();
}

void AppLogic_KIVtransfer::registerQmlTypes(QQmlContext* /*context*/)
{
    constexpr const char* kModule = "KIVtech.singletons";
    // These objects belong to this class and its unique_ptrs. Marking them as C++ owned keeps the
    // QML engine from deleting them as well.
    auto keep = [](QObject* object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    };
    qmlRegisterSingletonInstance(kModule, 1, 0, "AppLogic", keep(this));
    qmlRegisterSingletonInstance(kModule, 1, 0, "SettingsState", keep(settings_.get()));
    qmlRegisterSingletonInstance(kModule, 1, 0, "UiState", keep(uiState_.get()));
    qmlRegisterSingletonInstance(kModule, 1, 0, "ConnectionLogic", keep(connectionLogic_.get()));
    qmlRegisterSingletonInstance(kModule, 1, 0, "ConnectionListModel", keep(connectionListModel_.get()));
    const QString ownedByApplication = "The application owns the recording information objects";
    // QML may use these two types, for example their enums, but an attempt to create one there
    // fails with this text.
    qmlRegisterUncreatableType<RecordingInfoList>(kModule, 1, 0, "RecordingInfoList", ownedByApplication);
    qmlRegisterUncreatableType<WearTimeModel>(kModule, 1, 0, "WearTimeModel", ownedByApplication);
}

// Ends the road on an error panel. The text is set before the panel is asked for, so the panel
// does not open with the text of an earlier error.
void AppLogic_KIVtransfer::showError(const QString& text, int panel)
{
    uiState_->setErrorText(text);
    stopRoadOn(panel);
}

// The variant of showError() for a road that may still be connecting. updatingConnections has to
// be cleared first: while it is set, triggerConnection() puts a device back to waiting, and the
// one taken up by stopRoadOn() would never get its turn.
void AppLogic_KIVtransfer::failConnection(const QString& text, int panel)
{
    uiState_->setUpdatingConnections(false);
    showError(text, panel);
}

// The panel is changed before the waiting device is looked at, because roadUnderWay() judges by
// the requested panel. With an update on offer, the old panel would make triggerConnection() send
// the device back to waiting.
void AppLogic_KIVtransfer::stopRoadOn(int panel)
{
    uiState_->requestPanel(panel);
    takeWaitingDevice();
}

// True from the start of a connection until a panel that ends the road is requested. The flag
// covers the connection stages, where the Ready panel may still be showing; the panels cover the
// rest, after onBatteryTestComplete() has cleared the flag.
bool AppLogic_KIVtransfer::roadUnderWay() const
{
    if (uiState_->updatingConnections())
        return true;
    switch (uiState_->requestedPanel()) {
    case Panel::PANEL_ATTEMPTING_TO_CONNECT:
    case Panel::PANEL_CONNECTION_COMPLETE:
    case Panel::PANEL_DOWNLOAD:
    case Panel::PANEL_VERIFY:
    case Panel::PANEL_UPLOAD:
    case Panel::PANEL_SETTING_UP_RECORDING:
    case Panel::PANEL_SETUP_OPTIONS:
        return true;
    default:
        return false;
    }
}

// Decides what becomes of a device that arrived during a road. It is dropped when the ports are as
// they were listed or no device is left, keeps waiting while a device of the old road is still on
// its port, and otherwise starts a new connection.
void AppLogic_KIVtransfer::takeWaitingDevice()
{
    if (!deviceWaits_)
        return;
    if (usbManager_.portsAsListed()) {
        deviceWaits_ = false;
        emit waitingDeviceDropped();
        return;
    }
    // deviceWaits_ stays set here, so that onDeviceRemoved() can ask again once the old logger has
    // been unplugged.
    if (usbManager_.anyDeviceOnItsPort())
        return;
    // Cleared before the deferred call below, so that a second call made before the event loop
    // runs does not queue a second connection.
    deviceWaits_ = false;
    if (usbManager_.getNumFtdiDevices() == 0) {
        emit waitingDeviceDropped();
        return;
    }
    KIVLOG(INFO) << "Taking up the device that arrived during the last road";
    // From the event loop: the step that ended the road, or the window's reaction to a removal,
    // finishes first. Told before the trigger, which may answer at once with a panel.
    QTimer::singleShot(0, this, [this] {
        emit waitingDeviceTaken();
        triggerConnection();
    });
}

// Runs a step later, but only if the road is still the one it was ordered on. Ordered on road 4
// and due after leaveRoad() has made it 5, the step is dropped instead of acting on the new
// logger.
void AppLogic_KIVtransfer::after(int ms, void (AppLogic_KIVtransfer::*step)())
{
    // road_ is copied at the time of the call; reading it only when the timer fires would compare
    // the number with itself.
    QTimer::singleShot(ms, this, [this, road = road_, step] {
        if (road != road_) {
            KIVLOG(INFO) << "Dropping a step of an abandoned connection";
            return;
        }
        (this->*step)();
    });
}

// Raising the number cancels the pending after() steps in one go and also voids a setup offer,
// since takeSetupAnswer() compares against the same number.
void AppLogic_KIVtransfer::leaveRoad()
{
    ++road_;
}

// Abandons the road as well as changing the panel, unlike changeToReadyPanel(), which leaves the
// road number alone.
void AppLogic_KIVtransfer::showReadyPanel()
{
    leaveRoad();
    uiState_->requestPanel(Panel::PANEL_READY);
}

// Wraps the body of a step. These steps run from signals and timers, where no caller could handle
// an exception, so one derived from std::exception is logged here and the road ends on the device
// error panel.
void AppLogic_KIVtransfer::guarded(const char* step, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        KIVLOG(WARNING) << "Transfer step " << step << " failed: " << e.what();
        // The guard does not know which phase threw, so it resets the indicators of all of them:
        // verification, battery test, download and, through failConnection(), the connection
        // itself.
        stopVerification();
        uiState_->setBatteryTesting(false);
        uiState_->setDownloading(false);
        failConnection(kConnectionFailedText, Panel::PANEL_DEVICE_ERROR);
    }
}

// Gives the serial of the one listed logger. With none or several it returns kNoSingleSerial,
// which readRemoteDownloadState() recognises as no key of its own.
QString AppLogic_KIVtransfer::getSerial() const
{
    // A dock shows seven rows, filled or not: the loggers are what counts.
    const int row = connectionListModel_->singleLoggerRow();
    if (row < 0)
        return kNoSingleSerial;
    return connectionListModel_->data(connectionListModel_->index(row), ConnectionListModelV2::SerialNumberRole)
        .toString();
}

// Turns "no single logger" (-1) into row 0 for callers that need an index. Methods that must tell
// the two apart ask singleLoggerRow() themselves.
int AppLogic_KIVtransfer::roadRow() const
{
    return std::max(connectionListModel_->singleLoggerRow(), 0);
}

// False when there is not exactly one logger: the row is tested first, so the recording
// information is not asked for with a negative index.
bool AppLogic_KIVtransfer::roadRecordingUnvouched() const
{
    const int row = connectionListModel_->singleLoggerRow();
    return row >= 0 && connectionListModel_->getRecordingInfoList(row)->recordingUnvouched();
}

// Builds the database key of the road's recording from serial and start text. The start is empty
// without a single logger, and also when the start time is invalid, since Qt formats an invalid
// time as an empty string.
std::pair<std::string, std::string> AppLogic_KIVtransfer::recordingKey() const
{
    const int row = connectionListModel_->singleLoggerRow();
    if (row < 0)
        return {kNoSingleSerial, ""};
    const QDateTime start = connectionListModel_->getRecordingInfoList(row)->startDateTime();
    return {getSerial().toStdString(), start.toString(kStartTextFormat).toStdString()};
}

// Collects the files of the devices whose download succeeded, with the digest their writer took.
// The list is built afresh from the USB manager at each call, so it holds only as long as the
// devices of this road are still listed there.
std::vector<AppLogic_KIVtransfer::DownloadedFile> AppLogic_KIVtransfer::listDownloadedFiles()
{
    std::vector<DownloadedFile> files;
    const QString folder = QString::fromStdString(usbManager_.getDownloadFolder());
    for (int list = 0; list < ConnectionManager::kNumVisitedSlots; ++list) {
        for (int index = 0; index < usbManager_.getNumDevicesOfType(list); ++index) {
            const auto device = static_cast<unsigned>(index);
            if (usbManager_.getDeviceDownloadState(list, device) != ConnectionListModelV2::UI_DL_STATE_SUCCESSFUL)
                continue;
            const std::vector<std::string> names = usbManager_.getDownloadedFilePaths(list, device);
            const std::vector<std::optional<ContentDigest>> digests = usbManager_.getDownloadedFileDigests(list, device);
            if (names.empty())
                KIVLOG(WARNING) << "filename missing";
            // Every file of every family: a recording left out here would never reach the cloud.
            for (std::size_t i = 0; i < names.size(); ++i) {
                // Folder, name and extension are joined as they stand, with no separator added.
                // Names and digests are paired by index; a name beyond the end of the digests gets
                // none, which recordDownloadedFiles() treats as a failure.
                files.push_back({folder + QString::fromStdString(names[i]) + kDatxExtension,
                                 i < digests.size() ? digests[i] : std::nullopt});
            }
        }
    }
    return files;
}

QStringList AppLogic_KIVtransfer::getDownloadedFilePaths()
{
    QStringList paths;
    for (const DownloadedFile& file : listDownloadedFiles())
        paths.append(file.path);
    return paths;
}

// Tells how far this recording got on an earlier connection. The caller skips the download only on
// 2, so a missing key and a failed query both return kNoState, and the recording is fetched again
// rather than taken for uploaded.
std::int32_t AppLogic_KIVtransfer::readRemoteDownloadState()
{
    const auto [serial, start] = recordingKey();
    // Many recordings share a key without a serial or a start of their own; the state such a
    // row holds may be any of theirs.
    if (serial == kNoSingleSerial || serial == AttachedDevice::kNoSerialText || start.empty()) {
        KIVLOG(INFO) << "Recording of " << serial << " has no key of its own, so it is downloaded";
        return RemoteDownloadsStateDB::kNoState;
    }
    try {
        return dbTables_.getRemoteDownloadsStateDB()->getDownloadState(serial, start);
    } catch (const DbQueryFailed& e) {
        // Unknown counts as not uploaded: downloading again loses nothing.
        KIVLOG(WARNING) << "Remote download state of " << serial << " unreadable: " << e.what();
        return RemoteDownloadsStateDB::kNoState;
    }
}

// Stores the state under the key that readRemoteDownloadState() looks up, with the path of the
// first downloaded file or an empty name when there is none. A database failure does not stop the
// road.
void AppLogic_KIVtransfer::recordRemoteDownloadState(std::int32_t state)
{
    const auto [serial, start] = recordingKey();
    const QStringList files = getDownloadedFilePaths();
    const std::string fileName = files.isEmpty() ? std::string() : files.front().toStdString();
    try {
        dbTables_.getRemoteDownloadsStateDB()->insert(serial, start, fileName, state);
    } catch (const DbQueryFailed&) {
        // Without the row the next connection downloads the recording again.
    }
}

// Prepares the new recording: start at once, with no offset, for the duration the cloud gave for
// this logger. The start values go both to the USB manager and to the settings, which would
// otherwise keep those of an earlier setup. It must run after the cloud's parameters have arrived
// and before the programming starts.
void AppLogic_KIVtransfer::applyRemoteRecordingParams()
{
    usbManager_.setRecordingStartDateTime(toDateTime(QDateTime::currentDateTime()));
    settings_->setRecordingStartDateTime(QDateTime::currentDateTime());
    usbManager_.setRecordingStartCondition(1);  // start at once
    settings_->setRecordingNumSecondsToStart(0);
    usbManager_.setRecordingStartSecondsOffset(0);
    usbManager_.setRecordingDurationSeconds(remoteRecordingParams_->getRecordingDurationSeconds());
    const std::string fileCode = settings_->recordingSetupId().toStdString();
    // The file code is set on each device object itself, not on the manager as the values above
    // are.
    usbManager_.getConnectionManager().forEachDevice(
        [&fileCode](AttachedDevice& device) { device.setFileCode(fileCode); });
}

// Removes only the files that the answered upload carried. A file that cannot be removed is logged
// and left behind, and the list is emptied all the same, so it is not tried again. On a road
// without an upload the list is empty and nothing happens.
void AppLogic_KIVtransfer::deleteUploadedFiles()
{
    for (const QString& path : std::as_const(uploadedFiles_)) {
        if (!QFile::remove(path))
            KIVLOG(WARNING) << "Failed to remove file";
    }
    uploadedFiles_.clear();
}

// Takes the fingerprints that filesAsDownloaded() later compares with. It is all or nothing: one
// file without a digest empties the list and returns false, and onDownloadComplete() then ends the
// road before anything is uploaded.
bool AppLogic_KIVtransfer::recordDownloadedFiles()
{
    downloadedFiles_.clear();
    for (const DownloadedFile& file : listDownloadedFiles()) {
        // Taken from the bytes as they were written: the file on disk may already differ.
        if (!file.written) {
            KIVLOG(WARNING) << "Downloaded file " << file.path.toStdString() << " has no digest from its writer";
            downloadedFiles_.clear();
            return false;
        }
        const FileFingerprint written = FileFingerprint::of(*file.written);
        KIVLOG(INFO) << "Downloaded " << file.path.toStdString() << ": " << written.describe().toStdString();
        downloadedFiles_.emplace_back(file.path, written);
    }
    return true;
}

// Compares each file on disk with its fingerprint from the download. It goes on after the first
// mismatch, so the log names each file that differs. An empty list counts as unchanged, which lets
// a road without an upload pass doCompletionStep(). The caller's "when" only words the log.
bool AppLogic_KIVtransfer::filesAsDownloaded(const QStringList& files, const char* when)
{
    bool unchanged = true;
    for (const QString& path : files) {
        const auto recorded = std::find_if(downloadedFiles_.begin(), downloadedFiles_.end(),
                                           [&path](const auto& file) { return file.first == path; });
        const std::optional<FileFingerprint> now = FileFingerprint::of(path);
        // This case has to come first: the two below read recorded->second, which does not exist
        // for a path that was not found.
        if (recorded == downloadedFiles_.end()) {
            KIVLOG(WARNING) << path.toStdString() << " " << when << " was not written by this download";
            unchanged = false;
        } else if (!now) {
            KIVLOG(WARNING) << path.toStdString() << " " << when << " cannot be read; downloaded "
                            << recorded->second.describe().toStdString();
            unchanged = false;
        } else if (*now != recorded->second) {
            KIVLOG(WARNING) << path.toStdString() << " changed " << when << ": downloaded "
                            << recorded->second.describe().toStdString() << ", now " << now->describe().toStdString();
            unchanged = false;
        }
    }
    return unchanged;
}

// Ends the road without touching the logger. Emptying uploadedFiles_ also keeps the files on disk,
// as deleteUploadedFiles() has nothing left to remove.
void AppLogic_KIVtransfer::keepRecordingOnLogger()
{
    uploadedFiles_.clear();
    showError(kDataTransferFailedText, Panel::PANEL_DEVICE_ERROR);
}

// Notes the batch's current file when its parser did not end with DATX_STATUS_OK. It must be
// called before doNext() moves on to another file. The paths collected here later stop
// onSendDatxFilesSuccess() from going on to the setup.
void AppLogic_KIVtransfer::noteUnreadFile()
{
    // With no file in the batch there is no current handle to ask a parser for.
    if (fileManager_.getFileCount() == 0)
        return;
    const DatxFileParser& parser = fileManager_.getParser(batchProcessor_.getCurrentFileHandle());
    if (parser.getStatus() == DATX_STATUS_OK)
        return;
    const std::string path = parser.getFolder() + parser.getName() + parser.getExtension();
    KIVLOG(WARNING) << path << " cannot be read by the verification; its logger keeps its recording";
    unreadFiles_.append(QString::fromStdString(path));
}

// Called just before a request is sent. One answer is awaited at a time, and starting the timer
// again gives each request the full kCloudAnswerTimeoutMs.
void AppLogic_KIVtransfer::expectCloudAnswer(CloudRequest request)
{
    awaitedAnswer_ = request;
    cloudAnswerTimer_.start();
}

// Each cloud answer has to pass here before it may act. It returns false when another kind of
// answer, or none, is awaited, for example after the timeout has already ended the road. A true
// result uses up the expectation, so a second answer to the same request is ignored.
bool AppLogic_KIVtransfer::takeCloudAnswer(CloudRequest request, const char* name)
{
    if (awaitedAnswer_ != request) {
        KIVLOG(INFO) << "Ignoring a late " << name << " answer";
        return false;
    }
    awaitedAnswer_ = CloudRequest::None;
    cloudAnswerTimer_.stop();
    return true;
}

void AppLogic_KIVtransfer::onCloudAnswerTimeout()
{
    if (awaitedAnswer_ == CloudRequest::None)
        return;
    KIVLOG(WARNING) << "No answer from the cloud within " << kCloudAnswerTimeoutMs << " ms";
    // Cleared before the panel is shown, so that an answer arriving after the timeout is turned
    // away by takeCloudAnswer().
    awaitedAnswer_ = CloudRequest::None;
    failConnection(kCheckInternetText, Panel::PANEL_CLOUD_ERROR);
}

// The common form of the stages that need no cloud answer: the given model method copies the
// stage's results into the list, then the next stage is ordered. If the update throws, no next
// stage is ordered.
void AppLogic_KIVtransfer::updateListThenNextStage(const char* stage, ListUpdate update)
{
    guarded(stage, [this, update] {
        (connectionListModel_.get()->*update)(usbManager_.getConnectionManager());
        after(kStageDelayMs, &AppLogic_KIVtransfer::delayStartNextConnectionStage);
    });
}

// Clears the waiting flag together with the timer; left set, it would make the next verification's
// first tick begin its batch a second time.
void AppLogic_KIVtransfer::stopVerification()
{
    verifyTimer_.stop();
    verificationWaitsForBatch_ = false;
}

void AppLogic_KIVtransfer::onAuthenticationSuccess(QString firstName, QString lastName, uint userLevel)
{
    AppLogic::onAuthenticationSuccess(firstName, lastName, userLevel);
    // The cloud answered: log uploads may go again.
    setOfflineMode(false);
}

// Starts the connection that was held back until the version was known. It does so only with no
// road under way and a plug-in still waiting; otherwise the answer is just remembered for the next
// plug-in.
void AppLogic_KIVtransfer::onSoftwareVersionSuccess(QString latestVersion, QString updateLinkText,
                                                    QString updateLinkUrl)
{
    AppLogic::onSoftwareVersionSuccess(latestVersion, updateLinkText, updateLinkUrl);
    versionChecked_ = true;
    // The answer came late, with a logger already on its road: that road goes on with its own
    // panels, and an update is offered at the next plug-in.
    if (roadUnderWay()) {
        KIVLOG(INFO) << "Version check answered during a road; the road goes on"
                     << (softwareUpdateAvailable() ? ", and the next plug-in offers the update" : "");
        return;
    }
    if (!connectionAwaitsVersion_) {
        KIVLOG(INFO) << "Version check answered after a road; the window stays where it is"
                     << (softwareUpdateAvailable() ? ", and the next plug-in offers the update" : "");
        return;
    }
    // connectionAwaitsVersion_ is not cleared here: triggerConnection() does that once it finds
    // the user authorised.
    triggerConnection();
}

void AppLogic_KIVtransfer::onSoftwareVersionFailed(CommsFailure commsFailure)
{
    AppLogic::onSoftwareVersionFailed(commsFailure);
    versionChecked_ = true;
    if (roadUnderWay()) {
        KIVLOG(INFO) << "Version check failed during a road; the road goes on";
        return;
    }
    // Reads and clears the flag in one step. A plug-in that waited for the version gets the error
    // panel once, and a later failure leaves the window alone.
    if (!std::exchange(connectionAwaitsVersion_, false)) {
        KIVLOG(INFO) << "Version check failed after a road; the window stays where it is";
        return;
    }
    showError(kCheckInternetText, Panel::PANEL_CLOUD_ERROR);
}

void AppLogic_KIVtransfer::onDownloadSoftwareFailed()
{
    AppLogic::onDownloadSoftwareFailed();
    showError(kSoftwareUpdateFailedText, Panel::PANEL_CLOUD_ERROR);
}

void AppLogic_KIVtransfer::applyUserLevel(uint /*userLevel*/) {}

std::wstring AppLogic_KIVtransfer::getCredentialsFolder()
{
    return QString::fromStdString(appPaths().appDataFolder).toStdWString();
}

int AppLogic_KIVtransfer::getClientType()
{
    return 1;
}

// Sends nothing while offline. The records were saved to the database before this is called, so
// they are still there for a later upload.
void AppLogic_KIVtransfer::uploadLogTables()
{
    if (offlineMode())
        return;
    cloudLogging_->uploadAllLogs(cloudAuth().getNetworkAccessManager(), cloudAuth().getAccessToken());
}

void AppLogic_KIVtransfer::changeToNotAuthorisedPanel()
{
    uiState_->requestPanel(Panel::PANEL_NOT_AUTHORISED);
}

void AppLogic_KIVtransfer::changeToReadyPanel()
{
    // The main QML's first panel, not a return from a road: a connection already being made
    // goes on.
    uiState_->requestPanel(Panel::PANEL_READY);
}

// Entry point for a plug-in, also used for a device that waited and after a version check or a
// failed sign-in. It ends in one of four ways: waiting for the sign-in, waiting for the current
// road, offering the update, or starting a new connection.
void AppLogic_KIVtransfer::triggerConnection()
{
    if (!authorised()) {
        // A failed sign-in never reaches the version check, yet the user must see it.
        if (versionChecked_ || failedLogin()) {
            showError(kCheckInternetText, Panel::PANEL_CLOUD_ERROR);
            KIVLOG(INFO) << "Unauthorised, preventing connection trigger";
        } else if (!plugInAwaitsSignIn_) {
            plugInAwaitsSignIn_ = true;
            KIVLOG(INFO) << "Device arrived during the sign-in; it is taken up when the sign-in ends";
        }
        // Tells onSoftwareVersionSuccess() and onSoftwareVersionFailed() that a plug-in is waiting
        // for their answer.
        connectionAwaitsVersion_ = true;
        // A sign-in that failed is tried again, so that the next plug-in can work.
        if (failedLogin())
            checkAuth();
        return;
    }
    connectionAwaitsVersion_ = false;
    // The update panel opens in place of a connection, never over a road under way; while a
    // connection is being made, a newcomer waits for its road to end.
    const bool update = softwareUpdateAvailable();
    // With an update the whole road blocks, up to the setup offer; without one only the connection
    // stages and the battery test do. A call during the upload therefore goes on to a new road
    // when there is no update, and waits when there is one.
    if (update ? roadUnderWay() : uiState_->updatingConnections()) {
        if (!deviceWaits_)
            KIVLOG(INFO) << "Device arrived during a road; it waits for the road to end";
        deviceWaits_ = true;
        emit arrivalWaits();
        return;
    }
    if (update) {
        // This returns without setting updatingConnections, so the update panel does not count as
        // a road under way.
        uiState_->requestPanel(Panel::PANEL_SOFTWARE_UPDATE);
        return;
    }
    // The reset runs from the outside in: first the road number, so that delayed steps are void,
    // then the logics, the verification and the awaited answer, then the lists of files. Only
    // after that are the devices disconnected and stage 0 started.
    guarded("triggerConnection", [this] {
        uiState_->setSearchingText("Connecting");
        uiState_->setUpdatingConnections(true);
        // This connection's stage 0 lists what has arrived so far, a device that waited included.
        if (std::exchange(deviceWaits_, false))
            emit waitingDeviceTaken();
        // Nothing of the previous connection may act on the new one.
        leaveRoad();
        connectionLogic_->stop();
        batteryTestLogic_->stop();
        downloadLogic_->stop();
        setupRecordingsLogic_->stop();
        stopVerification();
        cloudAnswerTimer_.stop();
        awaitedAnswer_ = CloudRequest::None;
        // A road that finds its recording already uploaded goes straight to doCompletionStep().
        // Paths left over from the previous logger would be compared and deleted there.
        uploadedFiles_.clear();
        downloadedFiles_.clear();
        uiState_->setBatteryTesting(false);
        uiState_->setDownloading(false);
        // Waits for a running job first: its devices are about to be deleted, and the slot
        // must be free for stage 0.
        usbManager_.disconnectDevices();
        connectionLogic_->start();
    });
}

// Ends the wait of a plug-in that came during the sign-in. While the sign-in is still undecided,
// neither authorised nor failed, the flag stays set and the next signal asks again.
void AppLogic_KIVtransfer::onSignInStatusChanged()
{
    if (!plugInAwaitsSignIn_)
        return;
    // Signed in: the version check that follows triggers the connection.
    if (authorised()) {
        plugInAwaitsSignIn_ = false;
        return;
    }
    if (!failedLogin())
        return;
    // Cleared before the deferred call, because triggerConnection() sets it again if the device
    // has to wait for the new sign-in.
    plugInAwaitsSignIn_ = false;
    // Heard as any plug-in after a failed sign-in, which starts the sign-in again: not from
    // inside the sign-in controller's own report of the failure.
    QTimer::singleShot(0, this, [this] { triggerConnection(); });
}

// Shows the connection screen and orders stage 1 after a short pause. It is called from
// onStage0Complete(), or later from the window when the Ready panel is still playing its
// animation.
void AppLogic_KIVtransfer::changeToConnectionScreen()
{
    uiState_->requestPanel(Panel::PANEL_ATTEMPTING_TO_CONNECT);
    after(kStage1DelayMs, &AppLogic_KIVtransfer::delayStartNextConnectionStage);
}

// Starts the next stage and checks that its job really runs. Past the last stage nothing needs to
// be polled, so the check applies only below kConnectStageCount.
void AppLogic_KIVtransfer::delayStartNextConnectionStage()
{
    guarded("next connection stage", [this] {
        connectionLogic_->startNextStage();
        const int stage = connectionLogic_->getStage();
        // A stage whose job could not start would leave the connection waiting for ever,
        // deaf to every plug-in; the next plug-in waits for the job in the slot instead.
        if (stage < static_cast<int>(KivUsbManager::kConnectStageCount) && !connectionLogic_->isPolling()) {
            KIVLOG(WARNING) << "Connection stage " << stage << " could not start, the device slot is taken";
            failConnection(kConnectionFailedText, Panel::PANEL_DEVICE_ERROR);
        }
    });
}

// The search found nothing. The flag is cleared before takeWaitingDevice(), which may order a new
// connection that the flag would hold back.
void AppLogic_KIVtransfer::onNoDevices()
{
    connectionListModel_->clear();
    uiState_->setUpdatingConnections(false);
    showReadyPanel();
    takeWaitingDevice();
}

void AppLogic_KIVtransfer::onStage0Complete()
{
    guarded("stage 0", [this] {
        connectionListModel_->updateListStage0(usbManager_.getConnectionManager());
        uiState_->setBadStop(false);
        // The Ready panel plays its animation first and then asks for the connection screen.
        if (uiState_->requestedPanel() == Panel::PANEL_READY)
            return;
        changeToConnectionScreen();
    });
}

// Asks the cloud whether this logger may be used, and the road pauses until the answer or the
// timeout. Stage 2 is ordered by onRequestDevicePermissionSuccess(), not here.
void AppLogic_KIVtransfer::onStage1Complete()
{
    guarded("stage 1", [this] {
        connectionListModel_->updateListStage1(usbManager_.getConnectionManager());
        const QString serial = getSerial();
        if (serial == "NO_SERIAL") {
            after(kStageDelayMs, &AppLogic_KIVtransfer::delayStartNextConnectionStage);
            return;
        }
        expectCloudAnswer(CloudRequest::Permission);
        devicePermission_->requestPermission(cloudAuth().getNetworkAccessManager(), cloudAuth().getAccessToken(),
                                             serial);
    });
}

void AppLogic_KIVtransfer::onStage2Complete()
{
    updateListThenNextStage("stage 2", &ConnectionListModelV2::updateListStage2);
}

// Fetches the recording parameters for this serial. Stage 4 waits for the answer, so the
// parameters are there by the time doCompletionStep() applies them, with or without a download.
void AppLogic_KIVtransfer::onStage3Complete()
{
    guarded("stage 3", [this] {
        connectionListModel_->updateListStage3(usbManager_.getConnectionManager());
        expectCloudAnswer(CloudRequest::RecordingParams);
        remoteRecordingParams_->requestRecordingParams(cloudAuth().getNetworkAccessManager(),
                                                       cloudAuth().getAccessToken(), getSerial());
    });
}

void AppLogic_KIVtransfer::onStage4Complete()
{
    guarded("stage 4", [this] {
        connectionListModel_->updateListStage4(usbManager_.getConnectionManager());
        qDebug("stage4");
        const int row = connectionListModel_->singleLoggerRow();
        // The flag is only set here; onStage0Complete() clears it, so that it does not carry over
        // from the logger before.
        if (row >= 0 && connectionListModel_->getRecordingInfoList(row)->badStop()) {
            qDebug("badStop UI");
            uiState_->setBadStop(true);
        }
        after(kStageDelayMs, &AppLogic_KIVtransfer::delayStartNextConnectionStage);
    });
}

void AppLogic_KIVtransfer::onStage5Complete()
{
    updateListThenNextStage("stage 5", &ConnectionListModelV2::updateListStage5);
}

void AppLogic_KIVtransfer::onStage6Complete()
{
    updateListThenNextStage("stage 6", &ConnectionListModelV2::updateListStage6);
}

void AppLogic_KIVtransfer::onStage7Complete()
{
    updateListThenNextStage("stage 7", &ConnectionListModelV2::updateListStage7);
}

// The last stage orders no further one but decides whether the connection counts: exactly one
// downloadable logger that also passed stage 4. A dock with two downloadable loggers ends on the
// error panel. Then the log records are saved and the battery test begins.
void AppLogic_KIVtransfer::onStage8Complete()
{
    guarded("stage 8", [this] {
        connectionListModel_->updateListStage8(usbManager_.getConnectionManager());
        const bool stage4Connected =
            connectionListModel_
                ->data(connectionListModel_->index(roadRow()), ConnectionListModelV2::Stage4ConnectedRole)
                .toBool();
        if (connectionListModel_->numDownloadable() != 1 || !stage4Connected) {
            failConnection(kConnectionFailedText, Panel::PANEL_DEVICE_ERROR);
            return;
        }
        dbTables_.saveAllToDB(usbManager_.getLogRecords());
        uiState_->setBatteryTesting(true);
        batteryTestLogic_->start();
    });
}

void AppLogic_KIVtransfer::onConnectionError()
{
    failConnection(kConnectionFailedText, Panel::PANEL_DEVICE_ERROR);
}

void AppLogic_KIVtransfer::onBatteryTestError()
{
    onConnectionError();
}

// A late answer is dropped before anything is changed. Then a permission orders stage 2, while a
// refusal ends the road on the device error panel, not the cloud one, since the cloud did answer.
void AppLogic_KIVtransfer::onRequestDevicePermissionSuccess()
{
    if (!takeCloudAnswer(CloudRequest::Permission, "permission"))
        return;
    setOfflineMode(false);
    if (devicePermission_->isAllowed()) {
        after(kStageDelayMs, &AppLogic_KIVtransfer::delayStartNextConnectionStage);
        return;
    }
    KIVLOG(WARNING) << "KIVtransfer permission denied for this motiKIV";
    failConnection(kPermissionDeniedText, Panel::PANEL_DEVICE_ERROR);
}

void AppLogic_KIVtransfer::onRequestDevicePermissionFailed(CommsFailure commsFailure)
{
    stageRequestFailed(CloudRequest::Permission, "permission", commsFailure);
}

// The shared end of the two requests made between stages. Only a missing connection switches to
// offline mode; with another failure log uploads may go on, although the road ends on the same
// panel.
void AppLogic_KIVtransfer::stageRequestFailed(CloudRequest request, const char* name, CommsFailure commsFailure)
{
    if (!takeCloudAnswer(request, name))
        return;
    if (commsFailure == NO_CONNECTION)
        setOfflineMode(true);
    failConnection(kCheckInternetText, Panel::PANEL_CLOUD_ERROR);
}

void AppLogic_KIVtransfer::onRequestRecordingParamsSuccess()
{
    if (!takeCloudAnswer(CloudRequest::RecordingParams, "recording parameters"))
        return;
    setOfflineMode(false);
    after(kStageDelayMs, &AppLogic_KIVtransfer::delayStartNextConnectionStage);
}

void AppLogic_KIVtransfer::onRequestRecordingParamsFailed(CommsFailure commsFailure)
{
    stageRequestFailed(CloudRequest::RecordingParams, "recording parameters", commsFailure);
}

// Closes the connection part of the road and chooses how it goes on: straight to the completion
// when the recording has state 2 or is unvouched, otherwise to the download after a pause.
void AppLogic_KIVtransfer::onBatteryTestComplete()
{
    guarded("battery test", [this] {
        uiState_->setBatteryTesting(false);
        // A cancelled test starts the connection logic again; updatingConnections stays set, so a
        // newcomer still waits.
        if (usbManager_.isCancelRequested()) {
            connectionLogic_->start();
            return;
        }
        connectionListModel_->updateBatteryTestState(usbManager_.getConnectionManager());
        dbTables_.saveAllToDB(usbManager_.getLogRecords());
        uploadLogTables();
        // The connection is made; its road goes on, and a device that arrived meanwhile waits.
        uiState_->setUpdatingConnections(false);
        // A recording downloaded before that nothing here can read as it was made is not
        // downloaded again: the road offers the new recording as for one uploaded before.
        if (readRemoteDownloadState() == 2 || roadRecordingUnvouched()) {
            doCompletionStep();
            return;
        }
        after(kBatteryTestToDownloadMs, &AppLogic_KIVtransfer::startDownloadAll);
    });
}

void AppLogic_KIVtransfer::startDownloadAll()
{
    guarded("download start", [this] {
        uiState_->requestPanel(Panel::PANEL_DOWNLOAD);
        uiState_->setDownloading(true);
        // The folder is handed over at each start, so a change in the settings takes effect from
        // the next download.
        downloadLogic_->startInFolder(settings_->transferFilesFolder());
    });
}

void AppLogic_KIVtransfer::onDownloadInProgress()
{
    guarded("download progress", [this] {
        connectionListModel_->updateDownloadState(usbManager_.getConnectionManager(),
                                                  usbManager_.getDownloadManager());
    });
}

void AppLogic_KIVtransfer::onDownloadError()
{
    showError(kDataTransferFailedText, Panel::PANEL_DEVICE_ERROR);
}

// Checks that the one logger's download succeeded, then keeps what later steps need: the download
// time for the upload request and the fingerprints for the comparisons. State 0 is recorded only
// after both, so a download without digests leaves no state behind.
void AppLogic_KIVtransfer::onDownloadComplete()
{
    guarded("download", [this] {
        connectionListModel_->updateDownloadState(usbManager_.getConnectionManager(),
                                                  usbManager_.getDownloadManager());
        uiState_->setDownloading(false);
        const bool success = connectionListModel_->numDownloadable() == 1 && connectionListModel_->rowCount() > 0 &&
                             connectionListModel_->getRecordingInfoList(roadRow())->downloadState() ==
                                 ConnectionListModelV2::UI_DL_STATE_SUCCESSFUL;
        if (!success) {
            showError(kDataTransferFailedText, Panel::PANEL_DEVICE_ERROR);
            return;
        }
        // Read before the save, which empties the records.
        const auto& downloads = usbManager_.getLogRecords().recordingDownload;
        // sendDatxFilesToCloud() sends this text along. It is left empty unless there is exactly
        // one download record, as the time could not be matched to a file otherwise.
        downloadTime_ = downloads.size() == 1 ? downloads.front().getTimeText() : std::string();
        dbTables_.saveAllToDB(usbManager_.getLogRecords());
        uploadLogTables();
        // What the download wrote, to hold the file against before it is uploaded or deleted.
        if (!recordDownloadedFiles()) {
            showError(kDataTransferFailedText, Panel::PANEL_DEVICE_ERROR);
            return;
        }
        recordRemoteDownloadState(0);
        uiState_->requestPanel(Panel::PANEL_VERIFY);
        after(kDownloadToVerifyMs, &AppLogic_KIVtransfer::startVerifyAll);
    });
}

// Begins the batch at once if the processor is idle. If not, the timer is started with
// verificationWaitsForBatch_ set, and checkVerifyFiles() calls beginVerification() when the old
// batch has paused.
void AppLogic_KIVtransfer::startVerifyAll()
{
    guarded("verification start", [this] {
        // A batch cut short by a new connection may still be on its file, which the file
        // manager's objects must outlive: the poll begins this road's batch once it is done.
        if (!batchProcessor_.isPaused()) {
            KIVLOG(INFO) << "Verification waits for the previous batch to finish its file";
            verificationWaitsForBatch_ = true;
            verifyTimer_.start(kVerifyPollMs);
            return;
        }
        beginVerification();
    });
}

// Fills a new batch with the downloaded files and starts it together with the poll. It may run
// only while the batch processor is paused, because clearing the file manager destroys the objects
// a running batch works on. Devices without a file to check are logged and passed over.
void AppLogic_KIVtransfer::beginVerification()
{
    fileManager_.clear();
    unreadFiles_.clear();
    for (int list = 0; list < ConnectionManager::kNumVisitedSlots; ++list) {
        for (int index = 0; index < usbManager_.getNumDevicesOfType(list); ++index) {
            const auto device = static_cast<unsigned>(index);
            if (!isVerifiable(list)) {
                KIVLOG(INFO) << "Skipping verification for non-micro device " << list << ":" << index;
                continue;
            }
            const int state = usbManager_.getDeviceDownloadState(list, device);
            if (state == ConnectionListModelV2::UI_DL_STATE_SUCCESSFUL) {
                const std::vector<std::string> names = usbManager_.getDownloadedFilePaths(list, device);
                if (names.empty()) {
                    KIVLOG(WARNING) << "filename missing for verification";
                    continue;
                }
                const FileHandle handle =
                    fileManager_.addFile(usbManager_.getDownloadFolder(), names.front(), kDatxExtension);
                // The handle ties the file to its row; updateVerifyState() is given the same file
                // manager to bring the results into the list.
                connectionListModel_->setVerifyFileHandle(list, index, static_cast<int>(handle));
            } else if (usbManager_.isDeviceConnected(list, device)) {
                // The device is asked for its serial only after isDeviceConnected() has said yes;
                // the other branch logs the slot and index instead.
                const std::string serial = usbManager_.getDevice(list, device).getSerialNumber();
                if (state == ConnectionListModelV2::UI_DL_STATE_IGNORE)
                    KIVLOG(INFO) << "Skipping verification for " << serial << " as flagged for no download";
                else
                    KIVLOG(INFO) << "Skipping verification for " << serial << " due to download failure";
            } else {
                KIVLOG(INFO) << "Skipping verification for " << list << ":" << index << " as not connected";
            }
        }
    }
    batchProcessor_.start();
    verifyTimer_.start(kVerifyPollMs);
}

// One tick of the verification poll. It either waits for the previous batch, shows the progress of
// the file being worked on, or collects a finished file and moves to the next. After the last file
// it writes the logs, records state 1 and orders the upload.
void AppLogic_KIVtransfer::checkVerifyFiles()
{
    guarded("verification", [this] {
        if (verificationWaitsForBatch_) {
            if (!batchProcessor_.isPaused())
                return;
            verificationWaitsForBatch_ = false;
            beginVerification();
            return;
        }
        if (!batchProcessor_.isPaused()) {
            const FileHandle handle = batchProcessor_.getCurrentFileHandle();
            // The share done becomes a percentage: a progress of 0.25 is shown as 25.
            uiState_->setVerifyProgress(static_cast<float>(100.0 * fileManager_.getProgress(handle)));
            return;
        }
        // Read the finished file's results before doNext gives its data back.
        connectionListModel_->updateVerifyState(usbManager_.getConnectionManager(), fileManager_);
        noteUnreadFile();
        // While doNext() finds another file the tick ends here, so the lines below run once, after
        // the last file.
        if (batchProcessor_.doNext())
            return;
        // The timer has to stop before the closing steps; another tick would save the validations
        // again and order a second upload.
        stopVerification();
        connectionListModel_->updateVerifyState(usbManager_.getConnectionManager(), fileManager_);
        logRecordingValidations();
        uploadLogTables();
        recordRemoteDownloadState(1);
        uiState_->requestPanel(Panel::PANEL_UPLOAD);
        after(kVerifyToUploadMs, &AppLogic_KIVtransfer::sendDatxFilesToCloud);
    });
}

// Writes one validation record for each connected row of the list, with a group of hours and dice
// values for each day of the wear time model. A row without a model still gets its record, just
// without daily values.
void AppLogic_KIVtransfer::logRecordingValidations()
{
    std::vector<RecordingValidationLogRecord> records;
    for (int row = 0; row < connectionListModel_->rowCount(); ++row) {
        const QModelIndex rowIndex = connectionListModel_->index(row);
        // Rows of a dock without a logger are passed over, so they leave no empty records.
        if (!connectionListModel_->data(rowIndex, ConnectionListModelV2::Stage0ConnectedRole).toBool())
            continue;
        RecordingInfoList* info = connectionListModel_->getRecordingInfoList(row);
        RecordingValidationLogRecord record;
        if (WearTimeModel* days = info->wearTimeModel()) {
            for (int day = 0; day < days->rowCount(); ++day) {
                const QModelIndex d = days->index(day);
                record.appendDailyHours(days->data(d, WearTimeModel::TotalTimeRole).toFloat(),
                                        days->data(d, WearTimeModel::WearTimeRole).toFloat(),
                                        days->data(d, WearTimeModel::ErrorTimeRole).toFloat());
                record.appendDiceFaces(days->data(d, WearTimeModel::DominantSteppingDiceFaceRole).toUInt(),
                                       days->data(d, WearTimeModel::NumDominantSteppingDiceChangesFaceRole).toUInt(),
                                       days->data(d, WearTimeModel::DominantSittingDiceFaceRole).toUInt());
            }
        }
        DateTime now;
        now.setToNow();
        record.setTime(now);
        // VERIFYING (0) becomes -1, read as 4294967295 unsigned; VERIFY_COMPLETE becomes 0.
        record.setValidationResultCode(static_cast<std::int32_t>(info->verifyState()) - 1);
        record.setRecordingStartTime(toDateTime(info->startDateTime()));
        record.setSerial(connectionListModel_->data(rowIndex, ConnectionListModelV2::SerialNumberRole)
                             .toString()
                             .toStdString());
        records.push_back(std::move(record));
    }
    dbTables_.saveRecordingValidationsToDB(records);
}

// Sends the files after comparing them with the download once more. The list is built anew from
// the USB manager, and a file that is missing, unreadable or changed ends the road with the
// recording still on the logger.
void AppLogic_KIVtransfer::sendDatxFilesToCloud()
{
    guarded("upload", [this] {
        const QStringList files = getDownloadedFilePaths();
        if (files.isEmpty()) {
            showError(kCheckInternetText, Panel::PANEL_CLOUD_ERROR);
            return;
        }
        if (!filesAsDownloaded(files, "before its upload")) {
            keepRecordingOnLogger();
            return;
        }
        uiState_->setUploadProgress(0);
        // Kept until the answer: only what this request carried may be deleted after it.
        uploadedFiles_ = files;
        // The expectation is set before the request goes out, so that an answer given at once
        // would not be taken for a late one.
        expectCloudAnswer(CloudRequest::Upload);
        sendDatxFiles_->sendFiles(cloudAuth().getNetworkAccessManager(), cloudAuth().getAccessToken(),
                                  cloudAuth().getClientNumber(), getSerial(), QString::fromStdString(downloadTime_),
                                  files);
    });
}

// Each sign of progress starts the timeout again, so a slow upload that keeps moving is not cut
// off; only a full kCloudAnswerTimeoutMs of silence is. The check keeps a late report from
// starting the timer for an upload nobody awaits.
void AppLogic_KIVtransfer::onSendDatxFilesProgress(float progress)
{
    if (awaitedAnswer_ == CloudRequest::Upload)
        cloudAnswerTimer_.start();
    uiState_->setUploadProgress(progress);
}

void AppLogic_KIVtransfer::onSendDatxFilesFailed(CommsFailure /*commsFailure*/)
{
    if (!takeCloudAnswer(CloudRequest::Upload, "upload"))
        return;
    // Forgets the list without deleting anything. The state stays at 1, so the next connection
    // downloads the recording again.
    uploadedFiles_.clear();
    showError(kCheckInternetText, Panel::PANEL_CLOUD_ERROR);
}

// Decides whether the upload counts. State 2 is recorded only if the files are still as downloaded
// and the verification could read them; otherwise the recording keeps state 1 and its place on the
// logger.
void AppLogic_KIVtransfer::onSendDatxFilesSuccess(uint /*numValues*/)
{
    if (!takeCloudAnswer(CloudRequest::Upload, "upload"))
        return;
    guarded("upload answer", [this] {
        setOfflineMode(false);
        // The bytes the cloud got were read while the upload ran: a file that changed meanwhile
        // may have reached it changed.
        if (!filesAsDownloaded(uploadedFiles_, "during its upload")) {
            KIVLOG(WARNING) << "The cloud may hold a changed file; the recording will be downloaded again";
            keepRecordingOnLogger();
            return;
        }
        // The cloud has the bytes the logger sent, but nothing proved them a recording.
        if (!unreadFiles_.isEmpty()) {
            KIVLOG(WARNING) << "The cloud holds a file the verification could not read; the recording will be "
                               "downloaded again";
            fileManager_.clear();
            keepRecordingOnLogger();
            return;
        }
        recordRemoteDownloadState(2);
        fileManager_.clear();
        after(kUploadToCompletionMs, &AppLogic_KIVtransfer::doCompletionStep);
    });
}

// Deletes the uploaded files and decides about the next recording. It starts the setup by itself
// when the cloud asks for continuous recording and the old one is vouched for; otherwise it offers
// the choice, unless a battery is unread or disconnected.
void AppLogic_KIVtransfer::doCompletionStep()
{
    guarded("completion", [this] {
        // Last look before the file goes and the logger's recording is overwritten.
        if (!filesAsDownloaded(uploadedFiles_, "after its upload")) {
            // The upload answer had recorded 2. Going back to 1 keeps the next connection from
            // skipping the download on the strength of that state.
            recordRemoteDownloadState(1);
            keepRecordingOnLogger();
            return;
        }
        deleteUploadedFiles();
        // Both roads come here, the fresh upload and the recording uploaded before: the
        // parameters must be this serial's on either.
        applyRemoteRecordingParams();
        // The line failed the battery test, not the battery: nothing is set up on a battery
        // nobody has read, and the user is asked to try again rather than to replace it.
        if (connectionListModel_->numBatteryUnread() != 0) {
            showError(kBatteryUnreadText, Panel::PANEL_DEVICE_ERROR);
            return;
        }
        // A recording nothing here could download again is replaced only if the user says so.
        if (remoteRecordingParams_->isContinuous() && !roadRecordingUnvouched()) {
            setUpRecording();
            return;
        }
        if (connectionListModel_->numBatteryDisconnected() != 0) {
            stopRoadOn(Panel::PANEL_BATTERY_DISCONNECTED);
            return;
        }
        // Remembers on which road the question was put. The panel is requested after this, so that
        // an answer cannot arrive before its road is known.
        setupOfferedOnRoad_ = road_;
        uiState_->requestPanel(Panel::PANEL_SETUP_OPTIONS);
    });
}

void AppLogic_KIVtransfer::confirmRecordingSetup()
{
    if (!takeSetupAnswer("start new recording"))
        return;
    emit uiState_->setupAnswered(true);
    setUpRecording();
}

// Accepts an answer only on the road that made the offer, and only once. Without an offer the
// optional is empty and equals no road number; after a first click it is reset, so a double click
// does not start two setups.
bool AppLogic_KIVtransfer::takeSetupAnswer(const char* answer)
{
    // The old panel stays on screen for a moment after a new road has begun: its click is
    // not this road's answer.
    if (setupOfferedOnRoad_ != road_) {
        KIVLOG(INFO) << "Ignoring the answer \"" << answer << "\": no new recording is offered on this connection";
        return false;
    }
    setupOfferedOnRoad_.reset();
    return true;
}

// Last checks before the logger is written to: a failed battery test or suspect accelerometer
// values end the road on an error panel. Both ways into a setup come through here, the user's
// answer and continuous recording.
void AppLogic_KIVtransfer::setUpRecording()
{
    guarded("recording setup", [this] {
        if (const int single = connectionListModel_->singleLoggerRow(); single >= 0) {
            const QVariantMap row = connectionListModel_->get(single);
            if (!row.value("batteryTestOK").toBool()) {
                showError(kChargeBatteryText, Panel::PANEL_DEVICE_ERROR);
                return;
            }
            if (row.value("accelAxesSameValue").toBool() || row.value("invalidAccelValues").toBool()) {
                showError(kCannotRecordText, Panel::PANEL_DEVICE_ERROR);
                return;
            }
        }
        connectionListModel_->updateProgrammingState(usbManager_.getConnectionManager());
        uiState_->requestPanel(Panel::PANEL_SETTING_UP_RECORDING);
        // The pause leaves the panel visible before the programming begins; a new road in that
        // time drops the step, and the logger is not programmed.
        after(kConfirmToProgrammingMs, &AppLogic_KIVtransfer::startRecordingSetup);
    });
}

// The user's refusal ends the road without programming. The recorded state is left alone, so an
// uploaded recording is offered a setup again at the next plug-in.
void AppLogic_KIVtransfer::noRecordingSetup()
{
    if (!takeSetupAnswer("no new recording"))
        return;
    emit uiState_->setupAnswered(false);
    stopRoadOn(Panel::PANEL_NO_SETUP);
}

bool AppLogic_KIVtransfer::loggerProgrammed() const
{
    const int row = connectionListModel_->singleLoggerRow();
    return row >= 0 &&
           connectionListModel_->getRecordingInfoList(row)->progCode() == ConnectionListModelV2::PROG_CODE_SUCCESSFUL;
}

void AppLogic_KIVtransfer::startRecordingSetup()
{
    guarded("programming start", [this] { setupRecordingsLogic_->start(); });
}

void AppLogic_KIVtransfer::onSetupRecordingsError() {}

// Closes the road after the programming, whether it took or not: the failed lists are brought up
// to date for the final panel, the logs are saved and sent, and only a logger that reports success
// moves its recording on to -1.
void AppLogic_KIVtransfer::onSetupRecordingsComplete()
{
    guarded("programming", [this] {
        connectionListModel_->updateProgrammingState(usbManager_.getConnectionManager());
        connectionListModel_->updateProgFailedLists();
        dbTables_.saveAllToDB(usbManager_.getLogRecords());
        uploadLogTables();
        // A recording whose logger did not take its setup stays uploaded: the next plug-in
        // goes straight to the programming instead of downloading it again.
        if (loggerProgrammed())
            recordRemoteDownloadState(-1);
        else
            KIVLOG(WARNING) << "Programming did not take; the recording keeps its state";
        stopRoadOn(Panel::PANEL_PROCESS_COMPLETE);
    });
}

// Clears an end panel once the last device is gone and lets a waiting device have its turn. During
// a running road a removal changes nothing here; the step under way reports its own failure.
void AppLogic_KIVtransfer::onDeviceRemoved()
{
    // Read before showReadyPanel(), which requests another panel; the last test needs to know that
    // the setup offer was open when the logger was removed.
    const int panel = uiState_->requestedPanel();
    const bool endPanel = panel == Panel::PANEL_PROCESS_COMPLETE || panel == Panel::PANEL_SETUP_OPTIONS ||
                          panel == Panel::PANEL_NO_SETUP;
    // showReadyPanel() also leaves the road, so a late click on the setup offer of a removed
    // logger is turned away by takeSetupAnswer().
    if (endPanel && usbManager_.getNumFtdiDevices() == 0)
        showReadyPanel();
    // A road stopped, or left waiting for an answer, is over once its logger has gone.
    if (!roadUnderWay() || panel == Panel::PANEL_SETUP_OPTIONS)
        takeWaitingDevice();
}

}  // namespace kiv
