#pragma once
// The machine's USB hubs, walked to find docking stations: which hubs are present, and each
// one opened for its port requests. Stands in for the operating system's device set-up and
// hub driver interfaces. The process has one at a time; without an installed one the machine
// shows no hubs.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/UsbHub.h"

namespace kiv::usb {

class UsbHubAccess {
public:
    virtual ~UsbHubAccess() = default;
    // The device paths of the present hubs in the system's order; nullopt when the list of
    // hubs could not be had at all.
    virtual std::optional<std::vector<std::string>> hubPaths() = 0;
    // Null when the hub cannot be opened (it may have gone since it was listed).
    virtual std::unique_ptr<UsbHub> openHub(const std::string& path) = 0;
};

// The installed hub access; never null.
UsbHubAccess& hubAccess();
// Installs `access` (nullptr restores the machine without hubs). The caller keeps it alive
// while installed; not to be called while a device job runs.
void setHubAccess(UsbHubAccess* access);

}  // namespace kiv::usb
