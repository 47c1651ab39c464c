#pragma once
// The poll loops that serve every pending logger from the one job thread. A pass gives each
// pending device its turn (send a byte or look for a reply), then pauses; the loop ends when
// every device is done, the time limit has passed, or the attached devices changed.
// No loop ever waits for one device: one that has not answered is visited again next pass.
//
// A loop makes at least one pass, and the pass that first starts after the limit still runs.
// timedOut reports whether that last pass started after the limit; changed is stored after
// every pass (stages hand in ConnectionManager::cancelRequested here).

#include <functional>

#include "connect/DataSources/AttachedDevice.h"

namespace kiv {

class ConnectionManager;

class KivConnectUtilities {
public:
    using DeviceTest = std::function<bool(AttachedDevice&)>;

    // With this many held devices or more, waitForAllDevices allows twice its limit.
    static constexpr int kManyDevices = 8;

    // Whether the driver's device count says the held devices changed: it is below the number
    // held in all eight lists, or above it while a held device is not on its port showing its
    // serial text. Ports plugged in beside held devices that are all where they were listed
    // change none of them: the work under way goes on with what it holds, and the newcomers are
    // left to the next connection.
    static bool deviceCountChanged(ConnectionManager& manager);
    // That, or the port at a held device's index is no longer at that device's location, or a
    // held device's handle failed under it and its port no longer shows its serial text.
    static bool connectionChangedDuringUpdate(ConnectionManager& manager);

    // Per pass: action on every pending device of lists 0-6, then a pause unless all were done.
    static void waitForAllDevices(ConnectionManager& manager, int timeLimitSeconds, int periodMs,
                                  const DeviceTest& pending, const DeviceTest& action, bool* timedOut,
                                  bool* changed);

    // Per pass: pause, send to every pending device, pause, receive from every device still
    // pending. No doubling of the limit.
    static void sendAndWaitForAllDevices(ConnectionManager& manager, int timeLimitSeconds, int periodMs,
                                         bool* timedOut, bool* changed, const DeviceTest& pending,
                                         const DeviceTest& send, const DeviceTest& receive);

    // Per pass over the devices of one list: a device that is not pending counts as having
    // answered (responseReceived is set); check the others, then a pause unless all were done.
    static void waitForDevicesOfType(ConnectionManager& manager, int listSlot, int timeLimitSeconds,
                                     int periodMs, bool* timedOut, bool* changed, const DeviceTest& pending,
                                     const DeviceTest& check);

private:
    using Pass = std::function<bool()>;
    static void runPasses(ConnectionManager& manager, double limitSeconds, const Pass& pass, bool* timedOut,
                          bool* changed);
};

}  // namespace kiv
