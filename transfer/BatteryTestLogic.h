#pragma once
// Runs the battery test of every connected logger as the device job and signals its end.

#include "transfer/JobPoller.h"

namespace kiv {

class BatteryTestLogic : public JobPoller {
    Q_OBJECT

public:
    explicit BatteryTestLogic(KivUsbManager& usbManager) : JobPoller(usbManager) {}

    virtual void start();

public slots:
    void checkBatteryTest();

signals:
    void batteryTestComplete();
    // Never emitted: the test's results are read from the devices after batteryTestComplete.
    void batteryTestError();
};

}  // namespace kiv
