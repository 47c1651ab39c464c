/*
 * Checks the state a single attached device keeps by itself, with no port or emulator: its
 * defaults, battery level, acceleration triples and list of recordings to download. The first
 * tests set a value and read back what the device derives from it. The fixture at the end gets its
 * device from a list, gives it one recording and sets the connection flags by hand, since
 * prepareRecordingDownloads() must run after them to decide what is due.
 */
#include <gtest/gtest.h>

#include <vector>

#include "connect/DataSources/AttachedDevice_Micro.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"

namespace kiv {
namespace {

TEST(AttachedDevice, NewDeviceStartsOutsideEveryDockWithNothingKnown)
{
    AttachedDevice_Micro device;
    EXPECT_EQ(device.getBatteryLevel(), 0);
    EXPECT_TRUE(device.getBatteryConnected());
    EXPECT_EQ(device.getMotiDockSlotIndex(), 99);
    EXPECT_EQ(device.getMotiDockIdentifier(), "");
    EXPECT_EQ(device.getSerialNumber(), "NO_SERIAL");
    EXPECT_FALSE(device.hasOpenPort());
    EXPECT_EQ(device.getDownloadState(), DL_STATE_NONE);
    EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_NONE);
    EXPECT_EQ(device.getRecordingDownloadPercent(0), 0);
}

TEST(AttachedDevice, BatteryLevelThresholds)
{
    // Each threshold belongs to the level above it: 3.6 V gives 2 and 4.0 V gives 3. The lowest
    // one lies slightly under 2.16, between 2.159 and 2.1598.
    const struct {
        float volts;
        int level;
    } cases[] = {{0.0f, 0}, {2.159f, 0}, {2.1598f, 1}, {2.16f, 1},  {3.5999f, 1},
                 {3.6f, 2}, {3.99f, 2},  {4.0f, 3},    {4.2f, 3}};
    AttachedDevice_Micro device;
    for (const auto& c : cases) {
        device.setBatteryVoltage(c.volts);
        EXPECT_EQ(device.getBatteryLevel(), c.level) << c.volts << " V";
    }
}

TEST(AttachedDevice, OverallDownloadStateIsFirstFailureElseLast)
{
    // States 3, 4 and 6 act as failures, 1, 2 and 5 do not: {2, 4, 3} gives 4, the first failure,
    // while {2, 5, 2} passes over the 5 and gives the last state. An empty list gives 0.
    const struct {
        std::vector<int> states;
        int overall;
    } cases[] = {{{}, 0},         {{2, 3, 2}, 3}, {{2, 0}, 0},    {{6, 2}, 6},
                 {{2, 4, 3}, 4},  {{1, 2}, 2},    {{5}, 5},       {{2, 5, 2}, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(AttachedDevice::overallDownloadState(c.states), c.overall);
}

TEST(AttachedDevice, TripleWithInvalidComponentRepeatsLastGood)
{
    AttachedDevice_Micro device;
    device.setCurrentAccelerations(1, 2, 3);
    // A single 255 rejects the whole triple, so the 10 and 30 beside it are dropped too.
    device.setCurrentAccelerations(10, 255, 30);
    EXPECT_EQ(device.getAccelCurrent(), (AccelTriple{1, 2, 3}));
    EXPECT_EQ(device.getAccelLastGood(), (AccelTriple{1, 2, 3}));
    device.setCurrentAccelerations(10, 20, 30);
    EXPECT_EQ(device.getAccelCurrent(), (AccelTriple{10, 20, 30}));
    EXPECT_EQ(device.getAccelLastGood(), (AccelTriple{10, 20, 30}));
}

class PreparedDownloads : public testing::Test {
protected:
    void SetUp() override
    {
        device = list.createDevice();
        device->getRecordingInfo().setup(device->getHeader());
        device->getRecordingInfo().getHeader(0).startSector = 4321;
    }
    void connectFully()
    {
        device->setFtdiConnected(true);
        device->setKivConnected(true);
        device->setDeviceInfoRead(true);
        device->setRecordingInfoRead(true);
    }

    // Declared before device, so it is destroyed after the device it created.
    AttachedDeviceList_MK4s list;
    std::unique_ptr<AttachedDevice> device;
};

TEST_F(PreparedDownloads, ConnectedDeviceWithRecordingIsDue)
{
    connectFully();
    device->prepareRecordingDownloads();
    EXPECT_EQ(device->getDownloadStates(), std::vector<int>{DL_STATE_NONE});
    // The start sector set in SetUp comes back as the place where the download begins.
    EXPECT_EQ(device->nextSectors, std::vector<std::uint32_t>{4321});
    EXPECT_TRUE(device->hasRecordingToDownload());
    device->setCurrentRecordingDownloadState(DL_STATE_SUCCESSFUL);
    device->setRecordingDownloadPercent(0, 100);
    EXPECT_EQ(device->getRecordingDownloadPercent(0), 100);
    device->advanceToNextRecording();
    EXPECT_FALSE(device->hasRecordingToDownload());
    EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL);
}

TEST_F(PreparedDownloads, EmptyMemoryOrMissingStageIsIgnored)
{
    connectFully();
    device->setMemoryEmpty(true);
    device->prepareRecordingDownloads();
    EXPECT_EQ(device->getDownloadStates(), std::vector<int>{DL_STATE_IGNORE});

    // Cleared first, so that only the missing connection stage can cause the second IGNORE. The
    // list still has one entry: preparing again replaces it instead of adding to it.
    device->setMemoryEmpty(false);
    device->setKivConnected(false);
    device->prepareRecordingDownloads();
    EXPECT_EQ(device->getDownloadStates(), std::vector<int>{DL_STATE_IGNORE});
}

}  // namespace
}  // namespace kiv
