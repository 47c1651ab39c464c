/*
 * Covers the records that are made for the device logs and the functions that fill them. The first
 * cases work on validation and bootload records alone, checking how numbers turn into letters,
 * joined digits and result codes. The RecordBuilder cases start from an MK4 device that belongs to
 * no manager, change its state or the programming settings and look at the battery, setup and
 * download records built from them. The time is always passed in, so the texts can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/Log.h"

#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/AttachedDeviceList_Micros.h"
#include "connect/DataSources/BootloadLogRecord.h"
#include "connect/DataSources/DeviceLogRecordBuilder.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingValidationLogRecord.h"

namespace kiv {
namespace {

TEST(RecordingValidationLogRecord, DailyHoursAreLettersOfTheWholeHours)
{
    RecordingValidationLogRecord record;
    // Fractions are cut off, then 0 is an underscore, 1 is A and 26 is Z: 24.9 gives X, 0.2 an
    // underscore and 26.99 still Z. Each call adds one letter to each of the three texts, so a
    // position in them stands for a day.
    record.appendDailyHours(24.9f, 0.2f, 25.0f);
    record.appendDailyHours(0.0f, 1.0f, 26.99f);
    EXPECT_EQ(record.getDailyTotalHours(), "X_");
    EXPECT_EQ(record.getDailyWearHours(), "_A");
    EXPECT_EQ(record.getDailyStuckHours(), "YZ");
}

TEST(RecordingValidationLogRecord, HoursPastTheAlphabetTakeTheNearestLetterAndAreLogged)
{
    // Values below the range and NaN become an underscore, values from 27 on become Z, and each
    // replaced value adds one warning. The case with 1e20 matters because such a float does not
    // fit an int, and neither does NaN, so the limit has to be applied before any conversion.
    const struct {
        float total, wear, stuck;
        const char* total_;
        const char* wear_;
        const char* stuck_;
        std::size_t warnings;
    } cases[] = {
        {27.0f, 3.0f, 0.0f, "Z", "C", "_", 1},   // a 27-hour day after a clock change
        {30.5f, 28.0f, 1e20f, "Z", "Z", "Z", 3},
        {-1.0f, 1.0f, 1.0f, "_", "A", "A", 1},
        {std::nanf(""), 26.99f, 0.0f, "_", "Z", "_", 1},
    };
    for (const auto& c : cases) {
        // A new observer for each case keeps the warnings of earlier cases out of the count.
        log::ScopedObserver observer;
        RecordingValidationLogRecord record;
        record.appendDailyHours(c.total, c.wear, c.stuck);
        EXPECT_EQ(record.getDailyTotalHours(), c.total_) << c.total;
        EXPECT_EQ(record.getDailyWearHours(), c.wear_) << c.wear;
        EXPECT_EQ(record.getDailyStuckHours(), c.stuck_) << c.stuck;
        std::size_t warnings = 0;
        for (const auto& message : observer.messages())
            warnings += message.level == log::Level::WARNING ? 1 : 0;
        EXPECT_EQ(warnings, c.warnings) << c.total;
    }
}

TEST(RecordingValidationLogRecord, DiceFacesFollowEachOtherWithoutSeparator)
{
    RecordingValidationLogRecord record;
    // The arguments are stepping face, number of changes and sitting face. The changes 12, 3 and 0
    // join to 1230, so a count of two digits takes two places and the text alone does not tell
    // where one day ends.
    record.appendDiceFaces(3, 12, 1);
    record.appendDiceFaces(3, 3, 2);
    record.appendDiceFaces(5, 0, 2);
    EXPECT_EQ(record.getDominantSteppingDiceFace(), "335");
    EXPECT_EQ(record.getNumDominantSteppingDiceFaceChanges(), "1230");
    EXPECT_EQ(record.getDominantSittingDiceFace(), "122");
}

TEST(RecordingValidationLogRecord, DefaultsAndSetters)
{
    RecordingValidationLogRecord record;
    EXPECT_EQ(record.getTimeText(), "1900-01-01 00:00:00.000");
    EXPECT_EQ(record.getValidationResultCode(), 0);
    record.setSerial("MK140001");
    // Setting the serial from the record's own getter must leave the text whole.
    record.setSerial(record.getSerial());
    record.setRecordingStartTime(DateTime(2024, 3, 7, 9, 5, 3));
    EXPECT_EQ(record.getSerial(), "MK140001");
    EXPECT_EQ(record.getRecordingStartTimeText(), "2024-03-07 09:05:03.000");
}

TEST(BootloadLogRecord, ResultIsTheStateAboveFour)
{
    // Above 4 the result is the state less 4; 0, 3 and 4 give 0. A negative state is not raised to
    // 0: -1 less 4 is -5.
    const struct {
        std::int32_t state;
        std::int32_t result;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 2}, {-1, -5}};
    for (const auto& c : cases) {
        BootloadLogRecord record;
        record.bootloadState = c.state;
        EXPECT_EQ(record.getBootloadResult(), c.result) << c.state;
    }
}

// The device is made by the list but not added to it. Members are set up in the order they are
// declared, so the list has to stand before the device, and both are ready when the constructor
// body runs.
class RecordBuilder : public testing::Test {
protected:
    RecordBuilder()
    {
        device->updateHeader([](DatxHeader& h) {
            h.serialDigits = {1, 4, 0, 0, 7};
            h.serialKnown = true;
            h.firmwareVersion = 626;
        });
        device->setBatteryVoltage(4.1f);
        device->setFileCode("STUDY-7");
    }

    AttachedDeviceList_MK4s list;
    std::unique_ptr<AttachedDevice> device = list.createDevice();
    DateTime now{2024, 3, 7, 9, 5, 3};
};

TEST_F(RecordBuilder, UnknownDeviceCodeIsUnsupportedInBatteryRecords)
{
    const BatteryLogRecord known = DeviceLogRecordBuilder::batteryRecord(*device, now, BatteryLogRecord::EVENT_CONNECTION);
    EXPECT_EQ(known.getSerial(), device->getSerialNumber());
    EXPECT_FLOAT_EQ(known.getBattery(), 4.1f);
    EXPECT_EQ(known.getTimeText(), "2024-03-07 09:05:03.000");
    // The code alone decides: the serial digits are still in the header, but without a known
    // device code the record does not show them.
    device->setDeviceCode(-1);
    const BatteryLogRecord unknown = DeviceLogRecordBuilder::batteryRecord(*device, now, BatteryLogRecord::EVENT_PROGRAMMED);
    EXPECT_EQ(unknown.getSerial(), "UNSUPPORTED");
    EXPECT_EQ(unknown.getEvent(), 1u);
}

TEST_F(RecordBuilder, SetupRecordTakesTheSettingsAndTheFamilyBlock)
{
    ProgrammingManager settings;
    settings.startCondition = ProgrammingManager::START_TRIGGERED;
    // A date far from now, to show that a triggered start does not use it while a programmed one,
    // further down, does.
    settings.startDateTime = DateTime(2030, 1, 2, 3, 4, 5);
    settings.secondsUntilStart = 90;
    device->programmingState = PROG_STATE_FAILED;
    SetupLogRecord record = DeviceLogRecordBuilder::setupRecord(*device, settings, true, now);
    EXPECT_EQ(record.getProgrammingResult(), 0);
    // Triggered counts as "not immediate", and starts when the record is made.
    EXPECT_EQ(record.getRecordingStartCondition(), 2);
    EXPECT_EQ(record.getRecordingStartTimeText(), "2024-03-07 09:05:03.000");
    EXPECT_EQ(record.getRecordingId(), "STUDY-7");
    EXPECT_EQ(record.getDeviceTypeText(), "mK4");
    EXPECT_EQ(record.getMotiDockConnected(), 1);
    // Frequency, bits, sensitivity and compression are not set in this test; they come with the
    // device's family.
    EXPECT_EQ(record.getSamplingFrequency(), 20);
    EXPECT_EQ(record.getNumBits(), 10);
    EXPECT_EQ(record.getSensitivity(), 4);
    EXPECT_EQ(record.getCompressionBits(), 4);
    EXPECT_EQ(record.getRecordingStartSecondsOffset(), 90);
    // Seven days in seconds, the duration the settings have when nobody changes it.
    EXPECT_EQ(record.getRecordingDuration(), 604800);

    settings.startCondition = ProgrammingManager::START_PROGRAMMED_TIME;
    device->programmingState = PROG_STATE_SUCCESS;
    record = DeviceLogRecordBuilder::setupRecord(*device, settings, false, now);
    EXPECT_EQ(record.getProgrammingResult(), 1);
    EXPECT_EQ(record.getRecordingStartCondition(), 2);
    EXPECT_EQ(record.getRecordingStartTimeText(), "2030-01-02 03:04:05.000");
    // Immediate is the one start condition recorded as 1; the triggered and programmed starts
    // above both gave 2.
    settings.startCondition = ProgrammingManager::START_IMMEDIATE;
    EXPECT_EQ(DeviceLogRecordBuilder::setupRecord(*device, settings, false, now).getRecordingStartCondition(), 1);
}

TEST_F(RecordBuilder, DownloadRecordComesFromTheFirstRecordingHeader)
{
    // Before setup there is no recording header to read from, so the builder returns an empty
    // optional and not a record of zeros.
    EXPECT_FALSE(DeviceLogRecordBuilder::downloadRecord(*device, false, now).has_value());
    device->getRecordingInfo().setup(device->getHeader());
    DatxHeader& header = device->getRecordingInfo().getHeader(0);
    header.startMode = 0;
    header.stopReason = 64;
    header.sampleRate = 20;
    header.setupDurationBlocks = 189000;
    header.setupStartOffsetSeconds = 300;
    header.rangeCode = 2;
    header.startSector = 5;
    header.stopSector = 900;
    header.startDateTime = DateTime(2024, 3, 1, 10, 0, 0);
    header.stopDateTime = DateTime(2024, 3, 2, 10, 0, 30);
    const auto record = DeviceLogRecordBuilder::downloadRecord(*device, false, now);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->getDownloadResult(), 0);
    EXPECT_EQ(record->getRecordingStartCondition(), 2);
    EXPECT_EQ(record->getRecordingStopCondition(), 64);
    // The header counts in blocks: 189000 blocks make 604800 seconds, which is 3.2 seconds a
    // block, or 64 samples at a rate of 20.
    EXPECT_EQ(record->getRecordingDurationOnSetup(), 604800);
    EXPECT_EQ(record->getRecordingStartSecondsOffset(), 300);
    // Taken from the start and stop times, one day and 30 seconds apart, and so independent of the
    // duration planned on setup.
    EXPECT_EQ(record->getRecordingDuration(), 86430);
    // The header holds a range code, not the range itself: code 2 is reported as 8.
    EXPECT_EQ(record->getSensitivity(), 8);
    EXPECT_EQ(record->getStartSector(), 5);
    EXPECT_EQ(record->getStopSector(), 900);
    // No file has been downloaded for this device, which gives a size of 0 and not an empty
    // record.
    EXPECT_EQ(record->getFileSize(), 0);
    EXPECT_EQ(record->getRecordingStartTimeText(), "2024-03-01 10:00:00.000");
}

TEST(DeviceTypeText, ByDeviceType)
{
    EXPECT_EQ(DeviceLogRecordBuilder::deviceTypeText(4), "mK4");
    // The number is the device type from the header, not the type of the list: new devices in the
    // Micro list carry 7 and so read mK3. A type without a name gives an empty text.
    EXPECT_EQ(DeviceLogRecordBuilder::deviceTypeText(7), "mK3");
    EXPECT_EQ(DeviceLogRecordBuilder::deviceTypeText(9), "mK4+");
    EXPECT_EQ(DeviceLogRecordBuilder::deviceTypeText(2), "");
}

}  // namespace
}  // namespace kiv
