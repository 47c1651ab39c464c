#pragma once
// Programs every connected logger with the recording settings held by KivUsbManager, as the
// device job, and signals its end.

#include "transfer/JobPoller.h"

namespace kiv {

class SetupRecordingsLogic : public JobPoller {
    Q_OBJECT

public:
    explicit SetupRecordingsLogic(KivUsbManager& usbManager) : JobPoller(usbManager) {}

    virtual void start();

public slots:
    void checkRecordingSetup();

signals:
    // Never emitted: each device's programming state tells how it went.
    void recordingSetupError();
    void recordingSetupComplete();
};

}  // namespace kiv
