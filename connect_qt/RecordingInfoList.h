/*
 * Keeps plain values behind Qt properties so that QML bindings follow what C++ writes. With two
 * exceptions a setter hands its field, the new value and the matching signal to storeAndNotify,
 * and QML then reads the value back through the getter. The exceptions are the stuck flag, which
 * is stored without a signal, and the wear-time model, whose setter does nothing. The values are
 * independent of each other: no setter here checks or adjusts another field, so keeping them
 * consistent is up to the writer.
 */
#pragma once
// What QML shows of the recording on one device-list row: how it was set up and how it ended,
// its download, its verification (with the wear time of each day) and the programming of the
// next recording. The device-list model writes it; QML may write every property too.

#include <QDateTime>
#include <QObject>
#include <QString>

#include "connect_qt/WearTimeModel.h"
#include "ui_common/Utilities/storeAndNotify.h"

namespace kiv {

// A new property needs its Q_PROPERTY line, getter, setter, signal and field, and a line in
// reset() if it must not carry over to another recording. The model's type is written with its
// namespace in the property because moc records the type name as spelt.
class RecordingInfoList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fileCode READ fileCode WRITE setFileCode NOTIFY fileCodeChanged)
    Q_PROPERTY(QDateTime startDateTime READ startDateTime WRITE setStartDateTime NOTIFY startDateTimeChanged)
    Q_PROPERTY(quint32 duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(quint32 intendedDuration READ intendedDuration WRITE setIntendedDuration NOTIFY intendedDurationChanged)
    Q_PROPERTY(bool accelStuck READ accelStuck WRITE setAccelStuck NOTIFY accelStuckChanged)
    Q_PROPERTY(bool memoryEmpty READ memoryEmpty WRITE setMemoryEmpty NOTIFY memoryEmptyChanged)
    Q_PROPERTY(bool slowProgress READ slowProgress WRITE setSlowProgress NOTIFY slowProgressChanged)
    Q_PROPERTY(bool futureRecording READ futureRecording WRITE setFutureRecording NOTIFY futureRecordingChanged)
    Q_PROPERTY(bool badStop READ badStop WRITE setBadStop NOTIFY badStopChanged)
    Q_PROPERTY(bool lowBatteryStop READ lowBatteryStop WRITE setLowBatteryStop NOTIFY lowBatteryStopChanged)
    Q_PROPERTY(bool batteryDrainTest READ batteryDrainTest WRITE setBatteryDrainTest NOTIFY batteryDrainTestChanged)
    Q_PROPERTY(bool memoryFullStop READ memoryFullStop WRITE setMemoryFullStop NOTIFY memoryFullStopChanged)
    Q_PROPERTY(bool stoppedOnUsb READ stoppedOnUsb WRITE setStoppedOnUsb NOTIFY stoppedOnUsbChanged)
    Q_PROPERTY(bool startedImmediately READ startedImmediately WRITE setStartedImmediately NOTIFY
                   startedImmediatelyChanged)
    Q_PROPERTY(quint32 startSecondsOffset READ startSecondsOffset WRITE setStartSecondsOffset NOTIFY
                   startSecondsOffsetChanged)
    Q_PROPERTY(bool alreadyDownloaded READ alreadyDownloaded WRITE setAlreadyDownloaded NOTIFY
                   alreadyDownloadedChanged)
    Q_PROPERTY(bool recordingUnvouched READ recordingUnvouched WRITE setRecordingUnvouched NOTIFY
                   recordingUnvouchedChanged)
    Q_PROPERTY(quint32 downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(quint32 downloadState READ downloadState WRITE setDownloadState NOTIFY downloadStateChanged)
    Q_PROPERTY(quint32 bootloadProgress READ bootloadProgress WRITE setBootloadProgress NOTIFY bootloadProgressChanged)
    Q_PROPERTY(quint32 bootloadState READ bootloadState WRITE setBootloadState NOTIFY bootloadStateChanged)
    Q_PROPERTY(int fileHandle READ fileHandle WRITE setFileHandle NOTIFY fileHandleChanged)
    Q_PROPERTY(VerifyState verifyState READ verifyState WRITE setVerifyState NOTIFY verifyStateChanged)
    Q_PROPERTY(quint32 progCode READ progCode WRITE setProgCode NOTIFY progCodeChanged)
    Q_PROPERTY(quint32 validDays READ validDays WRITE setValidDays NOTIFY validDaysChanged)
    Q_PROPERTY(quint32 totalDays READ totalDays WRITE setTotalDays NOTIFY totalDaysChanged)
    Q_PROPERTY(kiv::WearTimeModel* wearTimeModel READ wearTimeModel WRITE setWearTimeModel NOTIFY
                   wearTimeModelChanged)

public:
    // VERIFYING is 0 and is both the initial state and the one reset() sets, so a row counts as
    // verifying until setVerifyState() gives it an outcome. The numbers are written out, so a name
    // added in between does not shift the others.
    enum VerifyState {
        VERIFYING = 0,
        VERIFY_COMPLETE = 1,
        NO_VERIFY_INCOMPATIBLE = 2,
        NO_VERIFY_NO_DOWNLOAD = 3,
        NO_VERIFY_DOWNLOAD_FAILED = 4,
        NO_VERIFY_NO_FILE_FOUND = 5,
        NO_VERIFY_FAILED_ANALYSIS = 6,
    };
    // Has to follow the enum. It puts the names into the meta-object, which lets QML use them
    // instead of bare numbers once the class is registered there.
    Q_ENUM(VerifyState)

    explicit RecordingInfoList(QObject* parent = nullptr);
    // Nothing to release by hand: the wear-time model is a child of this object, and QObject
    // deletes its children.
    ~RecordingInfoList() override;

    // Back to an unread recording. The start, the intended duration, the battery-drain flag
    // and the wear-time rows stay; the recording-information copy rewrites or empties them.
    void reset();

    // A row shows the first recording of its device only.
    Q_INVOKABLE int getNumRecordings() const { return 1; }

    // The getters return the stored field and compute nothing, so a read gives the current value
    // even when the last change sent no signal.
    QString fileCode() const { return fileCode_; }
    QDateTime startDateTime() const { return startDateTime_; }
    quint32 duration() const { return duration_; }
    quint32 intendedDuration() const { return intendedDuration_; }
    bool accelStuck() const { return accelStuck_; }
    bool memoryEmpty() const { return memoryEmpty_; }
    bool slowProgress() const { return slowProgress_; }
    bool futureRecording() const { return futureRecording_; }
    bool badStop() const { return badStop_; }
    bool lowBatteryStop() const { return lowBatteryStop_; }
    bool batteryDrainTest() const { return batteryDrainTest_; }
    bool memoryFullStop() const { return memoryFullStop_; }
    bool stoppedOnUsb() const { return stoppedOnUsb_; }
    bool startedImmediately() const { return startedImmediately_; }
    quint32 startSecondsOffset() const { return startSecondsOffset_; }
    bool alreadyDownloaded() const { return alreadyDownloaded_; }
    bool recordingUnvouched() const { return recordingUnvouched_; }
    quint32 downloadProgress() const { return downloadProgress_; }
    // The download and bootload states are bare numbers to this class, which gives them no names;
    // 0 is the value before any write and after reset().
    quint32 downloadState() const { return downloadState_; }
    quint32 bootloadProgress() const { return bootloadProgress_; }
    quint32 bootloadState() const { return bootloadState_; }
    int fileHandle() const { return fileHandle_; }
    VerifyState verifyState() const { return verifyState_; }
    quint32 progCode() const { return progCode_; }
    // Neither day count is derived from the rows of the wear-time model. Filling the model leaves
    // both unchanged, so they have to be set separately.
    quint32 validDays() const { return validDays_; }
    quint32 totalDays() const { return totalDays_; }
    // Gives the same pointer for the whole life of this object and never null. Rows are added and
    // cleared through it, and the model itself tells its views about that; wearTimeModelChanged
    // plays no part.
    WearTimeModel* wearTimeModel() const { return wearTimeModel_; }

    // The field and the signal passed here must belong to the same property. The signals all have
    // the same type, so a wrong one would compile and update the wrong bindings.
    void setFileCode(const QString& value)
    {
        storeAndNotify(this, fileCode_, value, &RecordingInfoList::fileCodeChanged);
    }
    void setStartDateTime(const QDateTime& value)
    {
        storeAndNotify(this, startDateTime_, value, &RecordingInfoList::startDateTimeChanged);
    }
    void setDuration(quint32 value) { storeAndNotify(this, duration_, value, &RecordingInfoList::durationChanged); }
    // Not cleared by reset(), unlike duration. Between a reset and the next write, a duration of 0
    // can therefore stand beside the intended duration of the recording before.
    void setIntendedDuration(quint32 value)
    {
        storeAndNotify(this, intendedDuration_, value, &RecordingInfoList::intendedDurationChanged);
    }
    // The panels read the stuck flag when they are built; nothing binds to it.
    void setAccelStuck(bool value) { accelStuck_ = value; }
    void setMemoryEmpty(bool value)
    {
        storeAndNotify(this, memoryEmpty_, value, &RecordingInfoList::memoryEmptyChanged);
    }
    void setSlowProgress(bool value)
    {
        storeAndNotify(this, slowProgress_, value, &RecordingInfoList::slowProgressChanged);
    }
    void setFutureRecording(bool value)
    {
        storeAndNotify(this, futureRecording_, value, &RecordingInfoList::futureRecordingChanged);
    }
    // The stop reasons are separate flags. Setting one does not clear the others, so several can
    // be true at once until reset() clears them.
    void setBadStop(bool value) { storeAndNotify(this, badStop_, value, &RecordingInfoList::badStopChanged); }
    void setLowBatteryStop(bool value)
    {
        storeAndNotify(this, lowBatteryStop_, value, &RecordingInfoList::lowBatteryStopChanged);
    }
    // Survives reset(), so a row that moves on to another recording keeps the old flag until this
    // is called again.
    void setBatteryDrainTest(bool value)
    {
        storeAndNotify(this, batteryDrainTest_, value, &RecordingInfoList::batteryDrainTestChanged);
    }
    void setMemoryFullStop(bool value)
    {
        storeAndNotify(this, memoryFullStop_, value, &RecordingInfoList::memoryFullStopChanged);
    }
    void setStoppedOnUsb(bool value)
    {
        storeAndNotify(this, stoppedOnUsb_, value, &RecordingInfoList::stoppedOnUsbChanged);
    }
    void setStartedImmediately(bool value)
    {
        storeAndNotify(this, startedImmediately_, value, &RecordingInfoList::startedImmediatelyChanged);
    }
    void setStartSecondsOffset(quint32 value)
    {
        storeAndNotify(this, startSecondsOffset_, value, &RecordingInfoList::startSecondsOffsetChanged);
    }
    void setAlreadyDownloaded(bool value)
    {
        storeAndNotify(this, alreadyDownloaded_, value, &RecordingInfoList::alreadyDownloadedChanged);
    }
    void setRecordingUnvouched(bool value)
    {
        storeAndNotify(this, recordingUnvouched_, value, &RecordingInfoList::recordingUnvouchedChanged);
    }
    // Stored as given, with no upper limit and no check that it grows, so a new run can start
    // again from 0.
    void setDownloadProgress(quint32 value)
    {
        storeAndNotify(this, downloadProgress_, value, &RecordingInfoList::downloadProgressChanged);
    }
    void setDownloadState(quint32 value)
    {
        storeAndNotify(this, downloadState_, value, &RecordingInfoList::downloadStateChanged);
    }
    // Progress and state are two writes with a signal each, so a binding that uses both can run
    // once with the new value of one and the old value of the other.
    void setBootloadProgress(quint32 value)
    {
        storeAndNotify(this, bootloadProgress_, value, &RecordingInfoList::bootloadProgressChanged);
    }
    void setBootloadState(quint32 value)
    {
        storeAndNotify(this, bootloadState_, value, &RecordingInfoList::bootloadStateChanged);
    }
    void setFileHandle(int value) { storeAndNotify(this, fileHandle_, value, &RecordingInfoList::fileHandleChanged); }
    // Any state may follow any other; no order is enforced here.
    void setVerifyState(VerifyState value)
    {
        storeAndNotify(this, verifyState_, value, &RecordingInfoList::verifyStateChanged);
    }
    void setProgCode(quint32 value) { storeAndNotify(this, progCode_, value, &RecordingInfoList::progCodeChanged); }
    void setValidDays(quint32 value)
    {
        storeAndNotify(this, validDays_, value, &RecordingInfoList::validDaysChanged);
    }
    void setTotalDays(quint32 value)
    {
        storeAndNotify(this, totalDays_, value, &RecordingInfoList::totalDaysChanged);
    }
    // The wear-time model belongs to this object for its whole life; a write is ignored.
    void setWearTimeModel(WearTimeModel*) {}

signals:
    // The signals carry no value: a binding reads the getter again when one arrives, so the field
    // must hold the new value before the signal is sent.
    void fileCodeChanged();
    void startDateTimeChanged();
    void durationChanged();
    void intendedDurationChanged();
    // Named as NOTIFY in the property and so must be declared, although setAccelStuck() does not
    // emit it.
    void accelStuckChanged();
    void memoryEmptyChanged();
    void slowProgressChanged();
    void futureRecordingChanged();
    void badStopChanged();
    void lowBatteryStopChanged();
    void batteryDrainTestChanged();
    void memoryFullStopChanged();
    void stoppedOnUsbChanged();
    void startedImmediatelyChanged();
    void startSecondsOffsetChanged();
    void alreadyDownloadedChanged();
    void recordingUnvouchedChanged();
    void downloadProgressChanged();
    void downloadStateChanged();
    void bootloadProgressChanged();
    void bootloadStateChanged();
    void fileHandleChanged();
    void verifyStateChanged();
    void verifyCodeChanged();
    void progCodeChanged();
    void validDaysChanged();
    void totalDaysChanged();
    // The pointer does not change after construction, so there is nothing to announce. Having a
    // NOTIFY signal keeps QML from warning about bindings that read the property.
    void wearTimeModelChanged();

private:
    // The initial values are the same as those reset() writes, so a new object and a reset one
    // agree in the fields that reset() covers. Change both places together.
    QString fileCode_;
    // An invalid QDateTime until the first write, and reset() does not make it invalid again.
    QDateTime startDateTime_;
    quint32 duration_ = 0;
    quint32 intendedDuration_ = 0;
    bool accelStuck_ = false;
    bool memoryEmpty_ = false;
    bool slowProgress_ = false;
    bool futureRecording_ = false;
    bool badStop_ = false;
    bool lowBatteryStop_ = false;
    bool batteryDrainTest_ = false;
    bool memoryFullStop_ = false;
    bool stoppedOnUsb_ = false;
    bool startedImmediately_ = false;
    quint32 startSecondsOffset_ = 0;
    bool alreadyDownloaded_ = false;
    bool recordingUnvouched_ = false;
    quint32 downloadProgress_ = 0;
    quint32 downloadState_ = 0;
    quint32 bootloadProgress_ = 0;
    quint32 bootloadState_ = 0;
    // Signed, unlike the other numbers here, because -1 is its value at the start and after
    // reset().
    int fileHandle_ = -1;
    VerifyState verifyState_ = VERIFYING;
    // Kept for the panels of the family's other tools; this program never sets it.
    quint32 verifyCode_ = 0;
    quint32 progCode_ = 0;
    quint32 validDays_ = 0;
    quint32 totalDays_ = 0;
    // Has no initial value here; the constructor's initialiser list creates the model, and nothing
    // assigns the pointer later.
    WearTimeModel* wearTimeModel_;
};

}  // namespace kiv
