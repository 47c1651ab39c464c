/*
 * Adds twelve properties to the shared settings, each made of a field, a getter, a setter and a
 * change signal, so that QML and C++ read and write the same value. A write goes through the
 * setter to the field, then the signal makes QML bindings call the getter again. The fields do not
 * depend on each other here: no setter touches a second field, so whoever changes one part of a
 * duration or start time must set the other parts as well.
 */
#pragma once
// The transfer tool's settings: the shared ones plus what describes the next recording to be
// set up on a logger. These twelve values live for one run only: no key, no loading, no
// command line.

#include <QDateTime>
#include <QString>

#include "ui_common/SettingsState.h"

namespace kiv {

// QML finds these properties by name at run time, so renaming one here still compiles while the
// panels that use the old name stop working. The NOTIFY signal is what refreshes a binding; a
// field changed without its setter would leave the window showing the old value.
class SettingsState_KIVtransfer : public SettingsState {
    Q_OBJECT
    Q_PROPERTY(bool bOverrideLowBattery READ bOverrideLowBattery WRITE setOverrideLowBattery NOTIFY
                   bOverrideLowBatteryChanged)
    Q_PROPERTY(QString downloadId READ downloadId WRITE setDownloadId NOTIFY downloadIdChanged)
    Q_PROPERTY(QString recordingSetupId READ recordingSetupId WRITE setRecordingSetupId NOTIFY recordingSetupIdChanged)
    Q_PROPERTY(quint32 recordingDurationDays READ recordingDurationDays WRITE setRecordingDurationDays NOTIFY
                   recordingDurationDaysChanged)
    Q_PROPERTY(quint32 recordingDurationHours READ recordingDurationHours WRITE setRecordingDurationHours NOTIFY
                   recordingDurationHoursChanged)
    Q_PROPERTY(quint32 recordingDurationMinutes READ recordingDurationMinutes WRITE setRecordingDurationMinutes NOTIFY
                   recordingDurationMinutesChanged)
    Q_PROPERTY(quint32 recordingStartCondition READ recordingStartCondition WRITE setRecordingStartCondition NOTIFY
                   recordingStartConditionChanged)
    Q_PROPERTY(QDateTime recordingStartDateTime READ recordingStartDateTime WRITE setRecordingStartDateTime NOTIFY
                   recordingStartDateTimeChanged)
    Q_PROPERTY(quint32 recordingNumSecondsToStart READ recordingNumSecondsToStart WRITE setRecordingNumSecondsToStart
                   NOTIFY recordingNumSecondsToStartChanged)
    Q_PROPERTY(quint32 recordingStartDayOffset READ recordingStartDayOffset WRITE setRecordingStartDayOffset NOTIFY
                   recordingStartDayOffsetChanged)
    Q_PROPERTY(quint32 recordingStartHours READ recordingStartHours WRITE setRecordingStartHours NOTIFY
                   recordingStartHoursChanged)
    Q_PROPERTY(quint32 recordingStartMinutes READ recordingStartMinutes WRITE setRecordingStartMinutes NOTIFY
                   recordingStartMinutesChanged)

public:
    SettingsState_KIVtransfer() = default;

    bool bOverrideLowBattery() const { return bOverrideLowBattery_; }
    // Returned by value: a caller's copy stays as it was when the setter later replaces the id.
    QString downloadId() const { return downloadId_; }
    QString recordingSetupId() const { return recordingSetupId_; }
    quint32 recordingDurationDays() const { return recordingDurationDays_; }
    quint32 recordingDurationHours() const { return recordingDurationHours_; }
    quint32 recordingDurationMinutes() const { return recordingDurationMinutes_; }
    quint32 recordingStartCondition() const { return recordingStartCondition_; }
    QDateTime recordingStartDateTime() const { return recordingStartDateTime_; }
    quint32 recordingNumSecondsToStart() const { return recordingNumSecondsToStart_; }
    quint32 recordingStartHours() const { return recordingStartHours_; }
    quint32 recordingStartMinutes() const { return recordingStartMinutes_; }
    quint32 recordingStartDayOffset() const { return recordingStartDayOffset_; }

    void setOverrideLowBattery(bool on);
    void setDownloadId(const QString& id);
    void setRecordingSetupId(const QString& id);
    // The numeric setters take unsigned values, so a negative int passed from C++ wraps around: -1
    // arrives as 4294967295 and is stored like that.
    void setRecordingDurationDays(quint32 days);
    void setRecordingDurationHours(quint32 hours);
    void setRecordingDurationMinutes(quint32 minutes);
    void setRecordingStartCondition(quint32 condition);
    void setRecordingStartDateTime(const QDateTime& start);
    void setRecordingNumSecondsToStart(quint32 seconds);
    void setRecordingStartHours(quint32 hours);
    void setRecordingStartMinutes(quint32 minutes);
    void setRecordingStartDayOffset(quint32 days);

signals:
    // The signals carry no value; a receiver reads the getter, which already returns the new one.
    void bOverrideLowBatteryChanged();
    void downloadIdChanged();
    void recordingSetupIdChanged();
    void recordingDurationDaysChanged();
    void recordingDurationHoursChanged();
    void recordingDurationMinutesChanged();
    void recordingStartConditionChanged();
    void recordingStartDateTimeChanged();
    void recordingNumSecondsToStartChanged();
    void recordingStartHoursChanged();
    void recordingStartMinutesChanged();
    void recordingStartDayOffsetChanged();

private:
    bool bOverrideLowBattery_ = false;
    QString downloadId_;
    QString recordingSetupId_;
    // With the two fields below, the length until something else is set: 7 days, 0 hours, 0
    // minutes, that is 168 hours.
    quint32 recordingDurationDays_ = 7;
    quint32 recordingDurationHours_ = 0;
    quint32 recordingDurationMinutes_ = 0;
    // 1: start at once.
    quint32 recordingStartCondition_ = 1;
    // Null until set, so isValid() on it is false; a reader has to allow for that.
    QDateTime recordingStartDateTime_;
    quint32 recordingNumSecondsToStart_ = 0;
    quint32 recordingStartHours_ = 0;
    quint32 recordingStartMinutes_ = 0;
    // Starts at 1 while the start hours and minutes start at 0, so the three read 1, 0, 0 until
    // set.
    quint32 recordingStartDayOffset_ = 1;
};

}  // namespace kiv
