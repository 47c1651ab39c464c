#pragma once
// Turns the platform's USB arrival and removal notices into calls on the window, on the thread
// the filter lives on (the GUI thread), whichever thread announced them. Every notice counts:
// what is attached is for the connection stages to find out.

#include <QObject>

#include "platform/usb/UsbDeviceNotices.h"

class QWidget;

namespace kiv {

class ApplicationWindowUsbEventListener;

class UsbEventFilter : public QObject {
    Q_OBJECT
public:
    explicit UsbEventFilter(ApplicationWindowUsbEventListener& listener);
    // Stops the notices; one already on its way to the GUI thread is dropped.
    ~UsbEventFilter() override;
    UsbEventFilter(const UsbEventFilter&) = delete;
    UsbEventFilter& operator=(const UsbEventFilter&) = delete;

    // Starts listening for the window. The window itself is not needed here: the notices are
    // not addressed to a native window as on other systems.
    void registerForDeviceNotifications(QWidget* window);
    // Hands one notice to the listener; true when it was one of ours.
    bool handleNotice(usb::DeviceNotice notice);

private:
    ApplicationWindowUsbEventListener& listener_;
    bool registered_ = false;
};

}  // namespace kiv
