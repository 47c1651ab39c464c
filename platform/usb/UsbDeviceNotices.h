#pragma once
// The operating system's notices that a USB serial device arrived or was removed. Whatever
// watches the machine's USB (on this machine the emulated bus) announces them; one listener,
// the application's event layer, hears them. Announcing is safe from any thread; the listener
// is called on the announcing thread and must hand the notice on to where it is needed.
// Without a listener a notice is dropped, as the system drops notices nobody registered for.

#include <functional>

namespace kiv::usb {

enum class DeviceNotice { Arrival, Removal };

using DeviceNoticeListener = std::function<void(DeviceNotice)>;

// Installs `listener` (an empty one removes it). Returns only when no call of the previous
// listener is running, so its owner may go away right after removing it.
void setDeviceNoticeListener(DeviceNoticeListener listener);
void announceDevice(DeviceNotice notice);

}  // namespace kiv::usb
