/*
 * Holds the process-wide pointer to the hub access, which falls back to a machine without hubs
 * when none is installed.
 */
#include "platform/usb/UsbHubAccess.h"

#include <atomic>

namespace kiv::usb {

namespace {

class NoHubs final : public UsbHubAccess {
public:
    // An empty list, not nullopt: the query itself worked.
    std::optional<std::vector<std::string>> hubPaths() override { return std::vector<std::string>{}; }
    std::unique_ptr<UsbHub> openHub(const std::string&) override { return nullptr; }
};

NoHubs g_noHubs;
std::atomic<UsbHubAccess*> g_access{&g_noHubs};

}  // namespace

UsbHubAccess& hubAccess() { return *g_access.load(std::memory_order_acquire); }

void setHubAccess(UsbHubAccess* access) { g_access.store(access ? access : &g_noHubs, std::memory_order_release); }

}  // namespace kiv::usb
