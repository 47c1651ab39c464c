#include "platform/usb/UsbDeviceNotices.h"

#include <mutex>
#include <utility>

namespace kiv::usb {

namespace {

// Held while the listener runs: removing it waits for a call in progress.
std::recursive_mutex& listenerMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

DeviceNoticeListener& installedListener()
{
    static DeviceNoticeListener listener;
    return listener;
}

}  // namespace

void setDeviceNoticeListener(DeviceNoticeListener listener)
{
    std::lock_guard lock(listenerMutex());
    installedListener() = std::move(listener);
}

void announceDevice(DeviceNotice notice)
{
    std::lock_guard lock(listenerMutex());
    if (installedListener())
        installedListener()(notice);
}

}  // namespace kiv::usb
