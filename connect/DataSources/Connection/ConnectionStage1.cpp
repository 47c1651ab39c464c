#include "connect/DataSources/Connection/ConnectionStage1.h"

#include <cstdint>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
// The loggers' command line: 19200 baud 8N1 without flow control; replies are short, so a
// short latency timer hands them over quickly.
constexpr std::uint32_t kReadTimeoutMs = 3000;
constexpr std::uint32_t kWriteTimeoutMs = 3000;
constexpr std::uint32_t kCommandBaudRate = 19200;
constexpr std::uint8_t kLatencyMs = 2;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

struct ConfigurationStep {
    FT_STATUS (*apply)(FT_HANDLE);
    const char* failureText;
};

const ConfigurationStep kConfiguration[] = {
    {[](FT_HANDLE h) { return FT_ResetDevice(h); }, ": couldn't reset device"},
    {[](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }, ": couldn't clear buffers"},
    {[](FT_HANDLE h) { return FT_SetTimeouts(h, kReadTimeoutMs, kWriteTimeoutMs); }, ": couldn't set timeouts"},
    {[](FT_HANDLE h) { return FT_SetBaudRate(h, kCommandBaudRate); }, ": couldn't set baud rate"},
    {[](FT_HANDLE h) { return FT_SetLatencyTimer(h, kLatencyMs); }, ": couldn't set latency"},
    {[](FT_HANDLE h) { return FT_SetFlowControl(h, FT_FLOW_NONE, kXon, kXoff); }, ": couldn't set flow control"},
    {[](FT_HANDLE h) { return FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); },
     ": couldn't set data characteristics"},
};
}  // namespace

ConnectionStage1::ConnectionStage1(ConnectionManager* owner)
    : ConnectionStage1(owner, kTimeLimitSeconds, kRetryPeriodMs, false)
{
}

ConnectionStage1::ConnectionStage1(ConnectionManager* owner, int timeLimitSeconds, int retryPeriodMs,
                                   bool markFailuresOnTimeout)
    : owner(owner),
      timeLimitSeconds(timeLimitSeconds),
      retryPeriodMs(retryPeriodMs),
      markFailuresOnTimeout(markFailuresOnTimeout)
{
}

void ConnectionStage1::connectAll(bool* cancelRequested)
{
    bool allOpen = true;
    owner->forEachDevice([&](AttachedDevice& device) { allOpen = allOpen && device.getFtdiConnected(); });
    if (allOpen)
        return;

    bool timedOut = false;
    portsChanged = false;
    // Once a port is found changed, no other is tried: the ports are to be listed again first.
    KivConnectUtilities::waitForAllDevices(
        *owner, timeLimitSeconds, retryPeriodMs,
        [this](AttachedDevice& device) {
            return !portsChanged && !device.connectionFailed && !device.getFtdiConnected();
        },
        [this](AttachedDevice& device) {
            const bool opened = establishFtdiConnection(device);
            device.setFtdiConnected(opened);
            return opened || portsChanged;
        },
        &timedOut, cancelRequested);
    if (portsChanged) {
        KIVLOG(INFO) << "Ports changed since they were listed";
        *cancelRequested = true;
    }
    if (*cancelRequested)
        return;

    if (!markFailuresOnTimeout || !timedOut)
        return;
    // A device that failed earlier was not tried here and did not time out here.
    owner->forEachDevice([](AttachedDevice& device) {
        if (device.getFtdiConnected() || device.connectionFailed)
            return;
        device.connectionFailed = true;
        KIVLOG(WARNING) << "Device " << device.ftdiIndex << ": " << device.getSerialNumber()
                        << " timed out on ftdi connection";
    });
}

bool ConnectionStage1::establishFtdiConnection(AttachedDevice& device)
{
    // A handle left from an earlier try would keep the port busy for the new one.
    device.closeFtdiHandle();
    // The index is the one stage 0 listed the logger under; a logger pulled out and another
    // plugged in since leave the count as it was and put another port there.
    std::uint32_t location = 0;
    if (readPortLocation(device.ftdiIndex, location) && location != device.getLocationId()) {
        KIVLOG(WARNING) << "Device " << device.ftdiIndex << ": port at location " << location << ", listed at "
                        << device.getLocationId();
        portsChanged = true;
        return false;
    }
    FT_HANDLE handle = nullptr;
    if (FT_Open(device.ftdiIndex, &handle) != FT_OK) {
        KIVLOG(INFO) << "Device " << device.ftdiIndex << ": couldn't open device";
        KIVLOG(INFO) << "Device " << device.ftdiIndex << ": ftdi usb connection failed";
        return false;
    }
    device.setFtdiHandle(handle);
    // In the same socket, only the port's own serial text tells one logger from the other.
    std::string serialText;
    std::string description;
    if (!readEepromTexts(handle, serialText, description)) {
        KIVLOG(WARNING) << "Device " << device.ftdiIndex << ": couldn't read device identity";
        device.closeFtdiHandle();
        KIVLOG(INFO) << "Device " << device.ftdiIndex << ": ftdi usb connection failed";
        return false;
    }
    if (serialText != device.getProductionCode()) {
        KIVLOG(WARNING) << "Device " << device.ftdiIndex << ": port holds " << serialText << ", listed as "
                        << device.getProductionCode();
        device.closeFtdiHandle();
        portsChanged = true;
        return false;
    }
    for (const ConfigurationStep& step : kConfiguration) {
        if (step.apply(handle) == FT_OK)
            continue;
        KIVLOG(WARNING) << "Device " << device.ftdiIndex << step.failureText;
        device.closeFtdiHandle();
        KIVLOG(INFO) << "Device " << device.ftdiIndex << ": ftdi usb connection failed";
        return false;
    }
    return true;
}

}  // namespace kiv
