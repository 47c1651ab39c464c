// What the emulated bus tells the application's USB event layer.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/usb/UsbDeviceNotices.h"
#include "tests/emulation/ftdi/BusFixture.h"

namespace kiv::ftdi::emu::test {
namespace {

using usb::DeviceNotice;

class EmulatedBusNoticesTest : public BusFixture {
protected:
    EmulatedBusNoticesTest()
    {
        usb::setDeviceNoticeListener([this](DeviceNotice notice) {
            // The listener may ask the bus about its ports: the bus lock is not held.
            counts.push_back(bus.portCount());
            notices.push_back(notice);
        });
    }
    ~EmulatedBusNoticesTest() override { usb::setDeviceNoticeListener({}); }

    std::vector<DeviceNotice> notices;
    std::vector<std::size_t> counts;
};

TEST_F(EmulatedBusNoticesTest, PlugAndUnplugAnnounceOnceEachAfterTheBusHasChanged)
{
    const PortId first = bus.plug(setup(0x11));
    bus.plug(setup(0x12));
    ASSERT_TRUE(bus.unplug(first));
    EXPECT_FALSE(bus.unplug(first));
    EXPECT_EQ(notices, (std::vector{DeviceNotice::Arrival, DeviceNotice::Arrival, DeviceNotice::Removal}));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 1}));
}

TEST_F(EmulatedBusNoticesTest, AReCycleAnnouncesNothing)
{
    bus.plug(setup(0x11));
    notices.clear();
    FT_HANDLE h = openAt(0);
    ASSERT_EQ(FT_CyclePort(h), FT_OK);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(deviceCount(), 1u);
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace kiv::ftdi::emu::test
