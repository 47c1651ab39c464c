/*
 * Builds the byte blocks that program a logger, compares them with literal bytes, and checks which
 * devices programAll takes on. The block tests need no link: a family's list makes a device,
 * deviceOf fills in its header and setup number, and ProgrammingManager turns these and its own
 * settings into bytes. The last test goes through a ConnectionManager instead and reads the
 * outcome from the programming state of each device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "connect/DataSources/AttachedDeviceList_MK4Plusses.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/AttachedDeviceList_Micros.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "tests/connect/DataSources/DeviceListFixture.h"

namespace kiv {
namespace {

// Copies the half-open range [from, to), so bytes 6 to 14 are asked for as (6, 15). The end must
// not pass the end of the block.
std::vector<std::uint8_t> bytes(const ProgrammingManager::ParameterBlock& block, std::size_t from, std::size_t to)
{
    return {block.begin() + static_cast<std::ptrdiff_t>(from), block.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A device as stage 3 leaves it: serial digits as the serial reply gives them (+16) and the
// recording's setup number as stage 4 read it.
std::unique_ptr<AttachedDevice> deviceOf(AttachedDeviceList& list, int setupNumber)
{
    std::unique_ptr<AttachedDevice> device = list.createDevice();
    // The digits go in before setup, which copies the device's identity into the recording entry.
    // With the 16 taken off they read 1, 4, 0, 0, 7.
    device->updateHeader([](DatxHeader& h) { h.serialDigits = {17, 20, 16, 16, 23}; });
    device->getRecordingInfo().setup(device->getHeader());
    // Entry 0 exists only once setup has run.
    device->getRecordingInfo().getHeader(0).setupNumber = setupNumber;
    return device;
}

// Bytes 0 to 5 are the identity, 6 to 14 the settings that differ by family, 15 and 16 the setup
// number, and 17 to 31 are filled with 0xFF. The second serial digit, here the 4, stands last in
// the identity, behind the device type.
TEST(ProgrammingManager, ParameterBlockPerFamily)
{
    AttachedDeviceList_MK4s mk4s;
    AttachedDeviceList_MK4Plusses mk4Plusses;
    AttachedDeviceList_Micros micros;
    const struct {
        AttachedDeviceList* list;
        std::vector<std::uint8_t> bytes6to14;
    } cases[] = {
        {&mk4s, {0x9D, 0xF9, 0x14, 0x04, 0x82, 0x01, 0x81, 0x7B, 0x00}},
        {&mk4Plusses, {0x69, 0xFE, 0x28, 0x04, 0x82, 0x01, 0x81, 0xFB, 0x00}},
        {&micros, {0x9D, 0xF9, 0x14, 0x07, 0x82, 0x01, 0x00, 0x79, 0x00}},
    };
    ProgrammingManager settings;
    for (const auto& c : cases) {
        const auto device = deviceOf(*c.list, 300);
        const ProgrammingManager::ParameterBlock block = settings.buildParameterBlock(*device);
        EXPECT_EQ(bytes(block, 6, 15), c.bytes6to14) << device->getDeviceType();
        // The identity as the serial reply sent it, the device type in the fifth place.
        EXPECT_EQ(bytes(block, 0, 6), (std::vector<std::uint8_t>{1, 0, 0, 7, std::uint8_t(device->getDeviceType() - 16), 4}));
        // 300 is 0x012C, written high byte first.
        EXPECT_EQ(bytes(block, 15, 17), (std::vector<std::uint8_t>{0x01, 0x2C}));
        EXPECT_EQ(bytes(block, 17, 32), std::vector<std::uint8_t>(15, 0xFF));
    }
    // A setup number of 0 is not written as zero but as 0x00FF.
    const auto fresh = deviceOf(mk4s, 0);
    EXPECT_EQ(bytes(settings.buildParameterBlock(*fresh), 15, 17), (std::vector<std::uint8_t>{0x00, 0xFF}));
}

TEST(ProgrammingManager, StartBlock)
{
    // Byte 0 is the start condition, bytes 1 to 3 the seconds until the start and bytes 4 to 6 the
    // length, low byte first: 48 E2 02 is 0x02E248, or 189000 blocks. At 20 Hz that is 189000 x 64
    // / 20 = 604800 seconds, seven days.
    ProgrammingManager settings;
    ProgrammingManager::StartBlock block = settings.buildStartBlock(settings.mk4Parameters);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.end()),
              (std::vector<std::uint8_t>{0x01, 0, 0, 0, 0x48, 0xE2, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    // At 40 Hz the length in 64-sample blocks doubles.
    block = settings.buildStartBlock(settings.mk4PlusParameters);
    EXPECT_EQ(block[4] | block[5] << 8 | block[6] << 16, 2 * 189000);

    settings.startCondition = ProgrammingManager::START_PROGRAMMED_TIME;
    // 90 is 0x5A and fits the lowest of the three bytes.
    settings.secondsUntilStart = 90;
    block = settings.buildStartBlock(settings.defaultParameters);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 4), (std::vector<std::uint8_t>{0x02, 0x5A, 0, 0}));
    // The battery test sets the top bit and keeps the start condition below it: 0x02 becomes 0x82.
    settings.drainBatteryTest = true;
    EXPECT_EQ(settings.buildStartBlock(settings.defaultParameters)[0], 0x82);
}

TEST(ProgrammingManager, FileCodeIsEightCharacters)
{
    // The field has a fixed width: short codes are filled up with spaces, long ones lose their
    // end.
    EXPECT_EQ(ProgrammingManager::paddedFileCode(""), "        ");
    EXPECT_EQ(ProgrammingManager::paddedFileCode("AB"), "AB      ");
    EXPECT_EQ(ProgrammingManager::paddedFileCode("0123456789"), "01234567");
}

TEST(ProgrammingManager, OnlyFullyConnectedLoggersOfTheThreeFamiliesAreProgrammed)
{
    ConnectionManager manager;
    AttachedDevice& micro = testing_support::addDevice(manager, {ConnectionManager::SLOT_MICRO, 0x11, ""});
    AttachedDevice& lapTac = testing_support::addDevice(manager, {ConnectionManager::SLOT_LAPTAC, 0x12, ""});
    // Only the FTDI stage is marked as done, so the micro is refused as not connected. The LapTAC
    // is passed over instead: its state stays as it was and does not turn into a failure.
    micro.setFtdiConnected(true);
    ProgrammingManager programming;
    programming.programAll(manager);
    EXPECT_EQ(micro.getProgrammingState(), PROG_STATE_FAILED_NOT_CONNECTED);
    EXPECT_EQ(lapTac.getProgrammingState(), PROG_STATE_NOT_PROGRAMMED);
}

}  // namespace
}  // namespace kiv
