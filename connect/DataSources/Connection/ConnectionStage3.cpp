#include "connect/DataSources/Connection/ConnectionStage3.h"

#include <set>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceCompatibility.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadSerialNumber.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

ConnectionStage3::ConnectionStage3(ConnectionManager* owner) : ConnectionStage3(owner, false) {}

ConnectionStage3::ConnectionStage3(ConnectionManager* owner, bool markTimeouts)
    : owner(owner), markTimeouts(markTimeouts)
{
}

void ConnectionStage3::connectAll(bool* cancelRequested)
{
    bool allRead = true;
    owner->forEachDevice([&](AttachedDevice& device) { allRead = allRead && device.getDeviceInfoRead(); });
    if (allRead)
        return;

    owner->forEachDevice([](AttachedDevice& device) {
        device.dropWaiting();
        device.responseReceived = false;
    });

    CR_ReadDeviceTime deviceTime;
    CR_ReadDeviceCompatibility compatibility;
    CR_ReadBattery battery;
    CR_ReadSerialNumber serialNumber;
    CommandResponse* const commands[] = {&deviceTime, &compatibility, &battery, &serialNumber};
    // A logger left without an answer to any of the four is not counted as read: the repeat of
    // this stage asks it again, rather than the road going on with defaults in place of what it
    // did not say.
    std::set<const AttachedDevice*> unanswered;
    try {
        for (CommandResponse* command : commands) {
            sleepMs(kPauseBeforeCommandMs);
            command->run(*owner, markTimeouts);
            owner->forEachDevice([&](AttachedDevice& device) {
                if (!command->leftUnanswered(device))
                    return;
                // A battery whose replies never held together gives no voltage. The last repeat
                // goes on without it; the logger is then not set up, but tried again.
                if (command == &battery && markTimeouts && battery.leftUnconfirmed(device)) {
                    KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                                    << ": no whole battery reading; the logger is not set up, please try again";
                    device.batteryUnread = true;
                    return;
                }
                unanswered.insert(&device);
            });
        }
    } catch (const CommandResponse::ConnectionChangeDuringCommand& e) {
        KIVLOG(INFO) << e.what();
        *cancelRequested = true;
        return;
    }

    owner->forEachDevice([&](AttachedDevice& device) {
        if (!device.connectionFailed && device.getKivConnected() && !unanswered.contains(&device))
            device.setDeviceInfoRead(true);
    });
}

}  // namespace kiv
