// Device notices announced on any thread reach the window on the GUI thread, one call each.

#include <thread>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/usb/UsbDeviceNotices.h"
#include "transfer/ApplicationWindowUsbEventListener.h"
#include "transfer/UsbEventFilter.h"

using kiv::UsbEventFilter;
using kiv::usb::DeviceNotice;

namespace {

// Counts the calls and remembers whether one of them came on another thread than the
// application's; the flag stays set once it is raised.
struct CountingWindow : kiv::ApplicationWindowUsbEventListener {
    int arrived = 0;
    int removed = 0;
    bool offGuiThread = false;
    void deviceArrived() override { count(arrived); }
    void deviceRemoved() override { count(removed); }
    void count(int& n)
    {
        ++n;
        offGuiThread = offGuiThread || QThread::currentThread() != qApp->thread();
    }
};

TEST(UsbEventFilter, EveryNoticeFromAnyThreadIsOneCallOnTheGuiThread)
{
    CountingWindow window;
    UsbEventFilter filter(window);
    filter.registerForDeviceNotifications(nullptr);
    std::thread announcer([] {
        for (DeviceNotice notice : {DeviceNotice::Arrival, DeviceNotice::Arrival, DeviceNotice::Removal})
            kiv::usb::announceDevice(notice);
    });
    // After the join all three notices have been announced, so the zero that follows shows that
    // they are queued and not merely late.
    announcer.join();
    EXPECT_EQ(window.arrived, 0);  // not before the GUI thread's event loop runs
    // The test runs on the GUI thread, and this delivers the queued calls to it.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.arrived, 2);
    EXPECT_EQ(window.removed, 1);
    EXPECT_FALSE(window.offGuiThread);
}

TEST(UsbEventFilter, NoticesStillQueuedOrLaterAreDroppedOnceTheFilterHasGone)
{
    CountingWindow window;
    {
        UsbEventFilter filter(window);
        filter.registerForDeviceNotifications(nullptr);
        // This notice is still queued when the filter is destroyed at the closing brace, and the
        // later Removal finds no filter; processEvents must bring neither to the window.
        kiv::usb::announceDevice(DeviceNotice::Arrival);
    }
    kiv::usb::announceDevice(DeviceNotice::Removal);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.arrived + window.removed, 0);
}

}  // namespace
