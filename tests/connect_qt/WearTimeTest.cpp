// The wear-time chart of a verified recording: the day arithmetic, and the fill from the
// daily summaries of a file verified the way the workflow verifies a download.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/analysis/DailySummaries.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/ui/BatchProcessor.h"
#include "core/ui/KivFileManager.h"
#include "tests/connect_qt/DeviceListModelFixture.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using test::kHour;
using test::kMinute;

// One row per case goes through wearTimeOfDay into the model and is read back by role. Wear,
// errors and total are each rounded to whole hours on their own, so they need not add up: 1.5 h of
// errors leaves 22.5 h of wear, shown as 23 and 2 beside a total of 24. Non-wear and errors that
// overlap beyond the day, 20 h and 10 h, leave a wear of 0, not a negative that would wrap in the
// unsigned field.
TEST(WearTimeModel, HoursOfADayAreWholeAndHalvesRoundAwayFromZero)
{
    const struct {
        const char* what;
        std::uint32_t seconds;
        double nonWear, errors;
        quint32 wear;
        float error, total;
    } cases[] = {
        {"3 h 10 min off", 86400, 3 * kHour + 10 * kMinute, 0, 21, 0.0f, 24.0f},
        {"3 h 30 min off: 20.5 h of wear", 86400, 3 * kHour + 30 * kMinute, 0, 21, 0.0f, 24.0f},
        {"3 h 31 min off", 86400, 3 * kHour + 31 * kMinute, 0, 20, 0.0f, 24.0f},
        {"1 h 30 min of data errors", 86400, 0, 1.5 * kHour, 23, 2.0f, 24.0f},
        {"a 25-hour day of a clock change", 90000, 0, 0, 25, 0.0f, 25.0f},
        {"a last day of 61 s", 61, 0, 0, 0, 0.0f, 0.0f},
        {"overlapping non-wear and errors", 86400, 20 * kHour, 10 * kHour, 0, 10.0f, 24.0f},
    };
    kiv::WearTimeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const auto& c : cases)
        model.addItem(ConnectionListModelV2::wearTimeOfDay(c.seconds, c.nonWear, c.errors));
    ASSERT_EQ(model.rowCount(), static_cast<int>(std::size(cases)));
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto& c = cases[row];
        const QModelIndex index = model.index(row);
        const QVariant wear = model.data(index, kiv::WearTimeModel::WearTimeRole);
        const QVariant error = model.data(index, kiv::WearTimeModel::ErrorTimeRole);
        const QVariant total = model.data(index, kiv::WearTimeModel::TotalTimeRole);
        // The stored types are checked first because toUInt() and toFloat() convert silently: a
        // double or an int in the variant would still pass the value checks.
        EXPECT_EQ(wear.userType(), QMetaType::UInt) << c.what;
        EXPECT_EQ(error.userType(), QMetaType::Float) << c.what;
        EXPECT_EQ(total.userType(), QMetaType::Float) << c.what;
        EXPECT_EQ(wear.toUInt(), c.wear) << c.what;
        EXPECT_EQ(error.toFloat(), c.error) << c.what;
        EXPECT_EQ(total.toFloat(), c.total) << c.what;
        EXPECT_EQ(model.data(index, kiv::WearTimeModel::DominantSteppingDiceFaceRole).toUInt(), 1u);
        EXPECT_EQ(model.data(index, kiv::WearTimeModel::NumDominantSteppingDiceChangesFaceRole).toUInt(), 0u);
    }
    // A role the model does not serve gives an invalid variant, even for a row that exists.
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    // A day of 60 s or less gives no item at all, while the 61 s case above still gets a row whose
    // hours are all 0.
    EXPECT_EQ(ConnectionListModelV2::wearTimeOfDay(60, 0, 0), nullptr);
    EXPECT_EQ(ConnectionListModelV2::wearTimeOfDay(45, 0, 0), nullptr);

    // One signal covers the removal of all the rows. The second clear() finds the model empty and
    // must stay silent, as Qt does not allow a removal that spans no rows.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.clear();
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(removed.count(), 1);
}

TEST(RecordingInfoList, QmlWritesAndReset)
{
    RecordingInfoList list;
    kiv::WearTimeModel* owned = list.wearTimeModel();
    // Writing null leaves the list's own chart model in place, so a pointer taken earlier still
    // matches.
    list.setWearTimeModel(nullptr);
    EXPECT_EQ(list.wearTimeModel(), owned);

    QSignalSpy stuck(&list, &RecordingInfoList::accelStuckChanged);
    QSignalSpy empty(&list, &RecordingInfoList::memoryEmptyChanged);
    // setProperty goes through the meta-object, as a write from QML does, and returns true when
    // the property is declared and takes the value. The value changes without accelStuckChanged,
    // here and in reset() below.
    EXPECT_TRUE(list.setProperty("accelStuck", true));
    EXPECT_TRUE(list.accelStuck());
    EXPECT_EQ(stuck.count(), 0);

    // These values differ from what reset() leaves behind, so a field it skipped would show up
    // below.
    list.setFileHandle(7);
    list.setProgCode(5);
    list.setValidDays(2);
    list.setIntendedDuration(3600);
    list.setVerifyState(RecordingInfoList::VERIFY_COMPLETE);
    list.reset();
    EXPECT_FALSE(list.accelStuck());
    EXPECT_EQ(stuck.count(), 0);
    EXPECT_EQ(empty.count(), 1);
    EXPECT_EQ(list.fileHandle(), -1);
    EXPECT_EQ(list.progCode(), 0u);
    EXPECT_EQ(list.validDays(), 0u);
    EXPECT_EQ(list.verifyState(), RecordingInfoList::VERIFYING);
    // What the recording-information copy rewrites anyway stays.
    EXPECT_EQ(list.intendedDuration(), 3600u);
    EXPECT_EQ(list.getNumRecordings(), 1);
}

// Joins the emulated device list to a file manager that computes daily summaries. A test plugs and
// connects a logger to get a row, ties a file handle to that row, and then verify() runs the batch
// and lets the model read the results from the same manager.
class WearTimeFill : public testing_support::DeviceListModelFixture {
protected:
    WearTimeFill()
    {
        // The analysis types are registered before one of them is requested by its key.
        registerPostAnalysisTypes();
        files.addPostAnalysis(DailySummaries::kKey);
        files.getProcessingOptions().setAnalysisCode("VALI");
    }

    // Walks the batch as the workflow controller does, updating the model at every pause.
    void verify()
    {
        BatchProcessor batch(files);
        batch.setKeepFileData(0);
        batch.start();
        // At each pause the model reads the results before doNext() lets the batch go on. When
        // doNext() returns false the loop ends without another update, so the call after it passes
        // on the final state.
        do {
            while (!batch.isPaused())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            model.updateVerifyState(manager(), files);
        } while (batch.doNext());
        model.updateVerifyState(manager(), files);
    }

    KivFileManager files;
};

TEST_F(WearTimeFill, VerifiedDaysBecomeChartRows)
{
    plugLogger(LoggerFamily::MK4, 400);
    connectAndUpdate();
    downloadAndUpdate();
    // The rest depends on a row whose download went through, since a failed one would settle
    // without being verified.
    ASSERT_EQ(recording(0).downloadState(), 2u);

    // Three days in place of the download's few minutes: worn all day, then two days with an
    // afternoon off, and 45 s of a fourth day. Walks on either side keep the seated rest nearby
    // out of the time off, so the non-wear found is the time scripted.
    test::ScriptedRecording days(LoggerFamily::MK4);
    // Starting at midnight makes the scripted blocks line up with calendar days: 7 h of night and
    // 17 h of activity fill the first one exactly.
    days.startingAt(DateTime(2026, 3, 2, 0, 0, 0));
    test::restlessNight(days, 7);
    test::activeDay(days, 17);
    test::restlessNight(days, 7);
    // The second day also closes at midnight: 7 h + 10 h + 20 min + 3 h 10 min + 20 min + 3 h + 10
    // min = 24 h.
    test::activeDay(days, 10).walking(20 * kMinute).nonWear(3 * kHour + 10 * kMinute).walking(20 * kMinute);
    test::activeDay(days, 3).walking(10 * kMinute);
    test::restlessNight(days, 7);
    // The third day adds up to 24 h and 45 s, and the 45 s spill into a fourth day: 7 h + 9 h + 20
    // min + 3 h 31 min + 20 min + 3 h + 49 min 45 s.
    test::activeDay(days, 9).walking(20 * kMinute).nonWear(3 * kHour + 31 * kMinute).walking(20 * kMinute);
    test::activeDay(days, 3).walking(49 * kMinute + 45);
    days.write(out.str() + "/", "threedays");
    const FileHandle handle = files.addFile(out.str() + "/", "threedays", ".datx");
    // Points the row at the scripted file, so the verification reads this one and not the file
    // just downloaded.
    model.setVerifyFileHandle(ConnectionManager::SLOT_MK4, 0, static_cast<int>(handle));
    EXPECT_EQ(recording(0).fileHandle(), static_cast<int>(handle));

    // Not analysed yet: nothing to show.
    model.updateVerifyState(manager(), files);
    EXPECT_EQ(recording(0).verifyState(), RecordingInfoList::VERIFYING);

    // The reference is used through both verifications and the emptying at the end, which relies
    // on the row refilling its one chart model and not replacing it.
    kiv::WearTimeModel& chart = *recording(0).wearTimeModel();
    QAbstractItemModelTester chartTester(&chart, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // maxNumDays is back at 0 by the time an update returns, so its peak can be seen just through
    // the change signal.
    std::vector<quint32> mostDays;
    QObject::connect(&model, &ConnectionListModelV2::maxNumDaysChanged,
                     [&] { mostDays.push_back(model.maxNumDays()); });
    verify();

    EXPECT_EQ(recording(0).verifyState(), RecordingInfoList::VERIFY_COMPLETE);
    // The 45 s of the fourth day are too short for a chart row and are not counted here either.
    EXPECT_EQ(recording(0).totalDays(), 3u);
    EXPECT_EQ(recording(0).validDays(), 2u);
    ASSERT_EQ(chart.rowCount(), 3);
    // 24 h less 3 h 10 min is 20 h 50 min, rounded to 21; less 3 h 31 min it is 20 h 29 min,
    // rounded to 20.
    const quint32 wear[] = {24, 21, 20};
    for (int day = 0; day < 3; ++day) {
        EXPECT_EQ(chart.data(chart.index(day), kiv::WearTimeModel::WearTimeRole).toUInt(), wear[day]) << day;
        EXPECT_EQ(chart.data(chart.index(day), kiv::WearTimeModel::TotalTimeRole).toFloat(), 24.0f) << day;
        EXPECT_EQ(chart.data(chart.index(day), kiv::WearTimeModel::ErrorTimeRole).toFloat(), 0.0f) << day;
    }
    // Raised to the recording's four days while it filled, back at 0 once the update is over.
    EXPECT_EQ(*std::max_element(mostDays.begin(), mostDays.end()), 4u);
    EXPECT_EQ(model.maxNumDays(), 0u);

    // The fill runs once per verification; the next recording-information copy empties it.
    verify();
    // Still three rows, not six: a row already verified is not filled again.
    EXPECT_EQ(chart.rowCount(), 3);
    // Stage 4 brings the recording-information copy, which also puts the row back to VERIFYING so
    // that a later verification can fill it anew.
    model.updateListStage4(manager());
    EXPECT_EQ(chart.rowCount(), 0);
    EXPECT_EQ(recording(0).verifyState(), RecordingInfoList::VERIFYING);
}

TEST_F(WearTimeFill, RowsWithoutAVerifiableDownloadSettleAtOnce)
{
    plugLogger(LoggerFamily::Micro, 410);
    connectAndUpdate();
    const struct {
        quint32 downloadState;
        RecordingInfoList::VerifyState settled;
    } cases[] = {
        {ConnectionListModelV2::UI_DL_STATE_FAILED, RecordingInfoList::NO_VERIFY_DOWNLOAD_FAILED},
        {ConnectionListModelV2::UI_DL_STATE_FILE_CREATION_ERROR, RecordingInfoList::NO_VERIFY_NO_FILE_FOUND},
        {ConnectionListModelV2::UI_DL_STATE_IGNORE, RecordingInfoList::NO_VERIFY_NO_DOWNLOAD},
        // Successful, but no file handed to the verification yet.
        {ConnectionListModelV2::UI_DL_STATE_SUCCESSFUL, RecordingInfoList::VERIFYING},
    };
    for (const auto& c : cases) {
        // The state is put back for each case because a settled row is not judged again.
        recording(0).setVerifyState(RecordingInfoList::VERIFYING);
        recording(0).setDownloadState(c.downloadState);
        model.updateVerifyState(manager(), files);
        EXPECT_EQ(recording(0).verifyState(), c.settled) << c.downloadState;
    }
    // A settled row stays settled; a family that is not verified settles as incompatible.
    recording(0).setVerifyState(RecordingInfoList::NO_VERIFY_NO_DOWNLOAD);
    // If the row were judged again, this state would turn it into NO_VERIFY_DOWNLOAD_FAILED, so an
    // unchanged result shows that it was left alone.
    recording(0).setDownloadState(ConnectionListModelV2::UI_DL_STATE_FAILED);
    plugLogger(LoggerFamily::mK3, 411);
    // The logger goes straight into the slot's list without the connection stages, so it must be
    // the last one plugged. The stage 0 update then makes it the model's second row.
    placeInList(ConnectionManager::SLOT_MK3_A);
    model.updateListStage0(manager());
    ASSERT_EQ(model.count(), 2);
    model.updateVerifyState(manager(), files);
    EXPECT_EQ(recording(0).verifyState(), RecordingInfoList::NO_VERIFY_NO_DOWNLOAD);
    EXPECT_EQ(recording(1).verifyState(), RecordingInfoList::NO_VERIFY_INCOMPATIBLE);
}

}  // namespace
}  // namespace kiv
