/*
 * Repeats passes over the manager's devices until all are done, the time limit is exceeded or the
 * attached ports change. The three wait functions differ only in the pass they hand to runPasses,
 * which owns the clock, the stop conditions and the two result flags. Each pass calls back for the
 * devices still pending, and one false answer asks for another pass. After each pass the ports are
 * compared with the devices the manager holds.
 */
#include "connect/DataSources/Connection/KivConnectUtilities.h"

#include <chrono>
#include <cstdint>

#include "base/Log.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/Clock.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

bool KivConnectUtilities::deviceCountChanged(ConnectionManager& manager)
{
    std::uint32_t ftdiCount = 0;
    // A failed listing counts as zero ports, which reads as a change as soon as one device is
    // held.
    if (FT_ListDevices(&ftdiCount, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
        ftdiCount = 0;
    const int held = manager.getNumDevices();
    // With 3 devices held, 2 ports are a change and 3 are not; 4 lead to the identity check below.
    // A swap at an equal count is left to connectionChangedDuringUpdate.
    if (static_cast<int>(ftdiCount) < held)
        return true;
    if (static_cast<int>(ftdiCount) == held)
        return false;
    // More ports than devices held: only when every held device is still on its own port, and
    // still the logger it was listed as, did the count grow by others alone.
    return !everyDeviceAsListed(manager);
}

bool KivConnectUtilities::connectionChangedDuringUpdate(ConnectionManager& manager)
{
    if (deviceCountChanged(manager)) {
        KIVLOG(INFO) << "Number of devices changed during list update";
        return true;
    }
    // A logger pulled out and another plugged in at the same moment leave the count as it was.
    if (const AttachedDevice* moved = firstDeviceOffItsPort(manager)) {
        KIVLOG(INFO) << "Device " << moved->ftdiIndex << ": " << moved->getSerialNumber()
                     << " port changed during list update";
        return true;
    }
    // In the same socket the place stays too; the handle of the logger that went fails.
    if (const AttachedDevice* gone = firstDeviceThatLostItsLogger(manager)) {
        KIVLOG(INFO) << "Device " << gone->ftdiIndex << ": " << gone->getSerialNumber()
                     << " no longer on its port during list update";
        return true;
    }
    return false;
}

void KivConnectUtilities::runPasses(ConnectionManager& manager, double limitSeconds, const Pass& pass,
                                    bool* timedOut, bool* changed)
{
    const auto start = platform::now();
    double elapsed = 0.0;
    for (;;) {
        // Taken before the pass, so a pass begun in time is never cut short or counted as late.
        // With a limit of 10 s, a pass from 9.9 s to 12.9 s is followed by one more, which then
        // ends the loop. At least one pass runs whatever the limit.
        elapsed = std::chrono::duration<double>(platform::now() - start).count();
        const bool allDone = pass();
        const bool countChanged = connectionChangedDuringUpdate(manager);
        if (changed)
            *changed = countChanged;
        if (allDone || elapsed > limitSeconds || countChanged)
            break;
    }
    // Says only that the last pass began after the limit, even if that pass finished everything.
    // Callers must therefore look at each device's own state before marking it failed, as stage 1
    // does.
    if (timedOut)
        *timedOut = elapsed > limitSeconds;
}

void KivConnectUtilities::waitForAllDevices(ConnectionManager& manager, int timeLimitSeconds, int periodMs,
                                            const DeviceTest& pending, const DeviceTest& action, bool* timedOut,
                                            bool* changed)
{
    // From kManyDevices devices on the limit doubles, for example from 10 s to 20 s.
    const int limit = manager.getNumDevices() >= kManyDevices ? 2 * timeLimitSeconds : timeLimitSeconds;
    runPasses(
        manager, limit,
        [&] {
            bool allDone = true;
            manager.forEachDevice([&](AttachedDevice& device) {
                // The action stands before allDone in the condition so that it runs for each
                // pending device; the other way round, the first failure would skip the devices
                // after it.
                if (pending(device))
                    allDone = action(device) && allDone;
            });
            if (!allDone)
                sleepMs(periodMs);
            return allDone;
        },
        timedOut, changed);
}

void KivConnectUtilities::sendAndWaitForAllDevices(ConnectionManager& manager, int timeLimitSeconds,
                                                   int periodMs, bool* timedOut, bool* changed,
                                                   const DeviceTest& pending, const DeviceTest& send,
                                                   const DeviceTest& receive)
{
    runPasses(
        manager, timeLimitSeconds,
        [&] {
            // All requests go out before any reply is read, so the loggers share one waiting time
            // instead of each adding its own. With a period of 100 ms a pass takes at least 200
            // ms.
            bool allDone = true;
            sleepMs(periodMs);
            manager.forEachDevice([&](AttachedDevice& device) {
                if (pending(device))
                    allDone = send(device) && allDone;
            });
            sleepMs(periodMs);
            manager.forEachDevice([&](AttachedDevice& device) {
                // Tested afresh, since sending may have changed the device's state. A failed send
                // still leaves the pass unfinished, even if the reply then arrives.
                if (pending(device))
                    allDone = receive(device) && allDone;
            });
            return allDone;
        },
        timedOut, changed);
}

void KivConnectUtilities::waitForDevicesOfType(ConnectionManager& manager, int listSlot, int timeLimitSeconds,
                                               int periodMs, bool* timedOut, bool* changed,
                                               const DeviceTest& pending, const DeviceTest& check)
{
    runPasses(
        manager, timeLimitSeconds,
        [&] {
            bool allDone = true;
            manager.forEachDeviceOfType(listSlot, [&](AttachedDevice& device) {
                // A device with nothing to wait for is marked as answered without a check, so the
                // flag alone does not prove that a reply came.
                if (!pending(device))
                    device.responseReceived = true;
                else
                    allDone = check(device) && allDone;
            });
            if (!allDone)
                sleepMs(periodMs);
            return allDone;
        },
        timedOut, changed);
}

}  // namespace kiv
