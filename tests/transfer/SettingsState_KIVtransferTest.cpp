/*
 * Checks the recording-setup properties of the settings object through its getters, through Qt's
 * property system and against QSettings. One list of construction values is applied twice: to a
 * fresh object, and to a second object after loadSettings. Between the two, the test writes the
 * properties and looks for traces in the store.
 */
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>

#include "tests/support/TempSettingsStore.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "ui_common/Utilities/AppPaths.h"

namespace kiv {
namespace {

class RecordingSetupSettings : public ::testing::Test {
protected:
    RecordingSetupSettings() { paths.documentsFolder = store.documentsFolder(); }

    static void expectConstructionValues(const SettingsState_KIVtransfer& s)
    {
        EXPECT_FALSE(s.bOverrideLowBattery());
        EXPECT_TRUE(s.downloadId().isEmpty());
        EXPECT_TRUE(s.recordingSetupId().isEmpty());
        EXPECT_EQ(s.recordingDurationDays(), 7u);
        EXPECT_EQ(s.recordingDurationHours(), 0u);
        EXPECT_EQ(s.recordingDurationMinutes(), 0u);
        EXPECT_EQ(s.recordingStartCondition(), 1u);
        EXPECT_TRUE(s.recordingStartDateTime().isNull());
        EXPECT_EQ(s.recordingNumSecondsToStart(), 0u);
        EXPECT_EQ(s.recordingStartHours(), 0u);
        EXPECT_EQ(s.recordingStartMinutes(), 0u);
        EXPECT_EQ(s.recordingStartDayOffset(), 1u);
    }

    test::TempSettingsStore store;
    AppPaths paths;
};

TEST_F(RecordingSetupSettings, TwelveValuesNotifyOnEveryWriteAndAreNeverStored)
{
    SettingsState_KIVtransfer settings;
    expectConstructionValues(settings);
    const QMetaObject* meta = settings.metaObject();
    // Counting from propertyOffset leaves out inherited properties, so a property added to the
    // class fails here until the test takes it into account.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), 12);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QSignalSpy notified(&settings, property.notifySignal());
        const QVariant value = property.read(&settings);
        // Writes back the value just read: a setter that skipped equal values would give 0 signals
        // here instead of 2.
        ASSERT_TRUE(property.write(&settings, value)) << property.name();
        ASSERT_TRUE(property.write(&settings, value)) << property.name();
        EXPECT_EQ(notified.count(), 2) << property.name();
    }
    settings.setRecordingSetupId("R-17");
    settings.setRecordingDurationDays(3);
    settings.setRecordingStartDateTime(QDateTime::currentDateTime());
    // The setters above moved values off their defaults, for example 3 days against 7, so an empty
    // key list shows that real changes are not stored either.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());

    // A new run starts from the construction values, whatever the last one set.
    SettingsState_KIVtransfer nextRun;
    nextRun.loadSettings(paths);
    expectConstructionValues(nextRun);
    EXPECT_EQ(nextRun.transferFilesFolder(), QString::fromStdString(paths.documentsFolder));
}

}  // namespace
}  // namespace kiv
