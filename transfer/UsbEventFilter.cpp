#include "transfer/UsbEventFilter.h"

#include <QMetaObject>

#include "transfer/ApplicationWindowUsbEventListener.h"

namespace kiv {

UsbEventFilter::UsbEventFilter(ApplicationWindowUsbEventListener& listener) : listener_(listener) {}

UsbEventFilter::~UsbEventFilter()
{
    if (registered_)
        usb::setDeviceNoticeListener({});
}

void UsbEventFilter::registerForDeviceNotifications(QWidget* /*window*/)
{
    // Posted with this object as context: a notice still queued when the filter goes is
    // discarded with it instead of reaching a window that no longer exists.
    usb::setDeviceNoticeListener([this](usb::DeviceNotice notice) {
        QMetaObject::invokeMethod(this, [this, notice] { handleNotice(notice); }, Qt::QueuedConnection);
    });
    registered_ = true;
}

bool UsbEventFilter::handleNotice(usb::DeviceNotice notice)
{
    switch (notice) {
    case usb::DeviceNotice::Arrival:
        listener_.deviceArrived();
        return true;
    case usb::DeviceNotice::Removal:
        listener_.deviceRemoved();
        return true;
    }
    return false;
}

}  // namespace kiv
