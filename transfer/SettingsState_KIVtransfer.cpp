/*
 * Keeps the values for the next recording and announces each change. Every setter stores first and
 * emits second, so a binding or directly connected slot that rereads the property inside the
 * signal gets the new value. The setters neither compare nor check: writing the value already held
 * signals again, and 90 minutes is kept as 90, with no carry into the hours.
 */
#include "transfer/SettingsState_KIVtransfer.h"

namespace kiv {

void SettingsState_KIVtransfer::setOverrideLowBattery(bool on)
{
    bOverrideLowBattery_ = on;
    emit bOverrideLowBatteryChanged();
}

void SettingsState_KIVtransfer::setDownloadId(const QString& id)
{
    downloadId_ = id;
    emit downloadIdChanged();
}

void SettingsState_KIVtransfer::setRecordingSetupId(const QString& id)
{
    recordingSetupId_ = id;
    emit recordingSetupIdChanged();
}

// Days, hours and minutes are set and signalled one by one. Going from 7 d 0 h to 1 d 12 h passes
// through 1 d 0 h, which a listener to this signal sees.
void SettingsState_KIVtransfer::setRecordingDurationDays(quint32 days)
{
    recordingDurationDays_ = days;
    emit recordingDurationDaysChanged();
}

void SettingsState_KIVtransfer::setRecordingDurationHours(quint32 hours)
{
    recordingDurationHours_ = hours;
    emit recordingDurationHoursChanged();
}

void SettingsState_KIVtransfer::setRecordingDurationMinutes(quint32 minutes)
{
    recordingDurationMinutes_ = minutes;
    emit recordingDurationMinutesChanged();
}

void SettingsState_KIVtransfer::setRecordingStartCondition(quint32 condition)
{
    recordingStartCondition_ = condition;
    emit recordingStartConditionChanged();
}

void SettingsState_KIVtransfer::setRecordingStartDateTime(const QDateTime& start)
{
    recordingStartDateTime_ = start;
    emit recordingStartDateTimeChanged();
}

void SettingsState_KIVtransfer::setRecordingNumSecondsToStart(quint32 seconds)
{
    recordingNumSecondsToStart_ = seconds;
    emit recordingNumSecondsToStartChanged();
}

void SettingsState_KIVtransfer::setRecordingStartHours(quint32 hours)
{
    recordingStartHours_ = hours;
    emit recordingStartHoursChanged();
}

void SettingsState_KIVtransfer::setRecordingStartMinutes(quint32 minutes)
{
    recordingStartMinutes_ = minutes;
    emit recordingStartMinutesChanged();
}

void SettingsState_KIVtransfer::setRecordingStartDayOffset(quint32 days)
{
    recordingStartDayOffset_ = days;
    emit recordingStartDayOffsetChanged();
}

}  // namespace kiv
