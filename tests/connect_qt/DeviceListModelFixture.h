#pragma once
// The device-list model fed from emulated loggers the way the workflow controller feeds it:
// each connection stage and job runs through KivUsbManager, then the model's update for it.
// A model tester watches the model through every update.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <array>
#include <memory>

#include "connect_qt/ConnectionListModelV2.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/ListPlacement.h"

namespace kiv::testing_support {

class DeviceListModelFixture : public DeviceRoadFixture {
protected:
    using Update = void (ConnectionListModelV2::*)(ConnectionManager&);

    ConnectionManager& manager() { return usbManager->getConnectionManager(); }

    // Runs stage `stage` and hands its result to the model.
    void runStage(int stage)
    {
        static constexpr std::array<Update, KivUsbManager::kConnectStageCount> updates{
            &ConnectionListModelV2::updateListStage0, &ConnectionListModelV2::updateListStage1,
            &ConnectionListModelV2::updateListStage2, &ConnectionListModelV2::updateListStage3,
            &ConnectionListModelV2::updateListStage4, &ConnectionListModelV2::updateListStage5,
            &ConnectionListModelV2::updateListStage6, &ConnectionListModelV2::updateListStage7,
            &ConnectionListModelV2::updateListStage8};
        const KivUsbManager::Job& job = KivUsbManager::connectStages()[static_cast<std::size_t>(stage)];
        ASSERT_TRUE(runJob(job.start, job.check)) << "stage " << stage;
        (model.*updates[static_cast<std::size_t>(stage)])(manager());
    }

    void connectAndUpdate()
    {
        for (int stage = 0; stage < static_cast<int>(KivUsbManager::kConnectStageCount); ++stage)
            runStage(stage);
    }

    void batteryTestAndUpdate()
    {
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        model.updateBatteryTestState(manager());
    }

    void downloadAndUpdate()
    {
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll,
                           [this] { model.updateDownloadState(manager(), usbManager->getDownloadManager()); }));
        model.updateDownloadState(manager(), usbManager->getDownloadManager());
    }

    // Puts the last plugged logger (the bus's last port) into the list of `slot`, at its port's
    // index and location.
    void placeInList(int slot)
    {
        const auto index = static_cast<std::int32_t>(bus.portCount() - 1);
        testing_support::placeInList(manager(), slot, *loggers.back(), index,
                                     bus.status(*bus.portAt(index)).locationId);
    }

    QVariant role(int row, const char* name) const { return model.get(row).value(name); }
    RecordingInfoList& recording(int row) { return *model.getRecordingInfoList(row); }

    ConnectionListModelV2 model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

}  // namespace kiv::testing_support
