/*
 * Hands the battery test to the job poller and turns the job's end into batteryTestComplete,
 * whatever the test found.
 */
#include "transfer/BatteryTestLogic.h"

namespace kiv {

void BatteryTestLogic::start()
{
    startJob(&KivUsbManager::startThread_BatteryTest, "battery test", &BatteryTestLogic::checkBatteryTest);
}

void BatteryTestLogic::checkBatteryTest()
{
    if (watchedJobEnded(&KivUsbManager::checkThreadComplete_BatteryTest))
        emit batteryTestComplete();
}

}  // namespace kiv
