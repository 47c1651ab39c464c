/*
 * Sets up the recording state of one row and returns it to its starting values for another
 * recording.
 */
#include "connect_qt/RecordingInfoList.h"

#include <QQmlEngine>

namespace kiv {

RecordingInfoList::RecordingInfoList(QObject* parent)
    : QObject(parent), wearTimeModel_(new WearTimeModel(this))
{
    // QML may otherwise take ownership of an object it is handed and let its garbage collector
    // delete it while C++ still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(wearTimeModel_, QQmlEngine::CppOwnership);
}

RecordingInfoList::~RecordingInfoList() = default;

void RecordingInfoList::reset()
{
    setFileCode(QString());
    setDuration(0);
    accelStuck_ = false;
    setMemoryEmpty(false);
    setSlowProgress(false);
    setFutureRecording(false);
    setBadStop(false);
    setLowBatteryStop(false);
    setMemoryFullStop(false);
    setStoppedOnUsb(false);
    setStartedImmediately(false);
    setStartSecondsOffset(0);
    setAlreadyDownloaded(false);
    setRecordingUnvouched(false);
    setDownloadProgress(0);
    setDownloadState(0);
    setBootloadProgress(0);
    setBootloadState(0);
    setVerifyState(VERIFYING);
    // From here on the fields are assigned directly, so no change signal goes out for them.
    fileHandle_ = -1;
    verifyCode_ = 0;
    progCode_ = 0;
    validDays_ = 0;
    totalDays_ = 0;
}

}  // namespace kiv
