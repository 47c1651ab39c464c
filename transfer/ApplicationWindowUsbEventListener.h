#pragma once
// What the USB event layer tells the window: a logger (or a dock with loggers) came or went.

namespace kiv {

class ApplicationWindowUsbEventListener {
public:
    virtual ~ApplicationWindowUsbEventListener() = default;
    virtual void deviceArrived() = 0;
    virtual void deviceRemoved() = 0;
};

}  // namespace kiv
