#pragma once
// Takes the attached loggers through connection stages 0 to 8, one device job per stage.
// The controller moves on (startNextStage) after handling each stage's signal; this object
// only falls back to stage 0 by itself: when stage 0 ends while the driver's device count
// disagrees with the devices it listed (loggers still being plugged in or out), and when a
// later stage ends with the device set changed. The first of those is bounded: a port whose
// identity cannot be read (another program holds it open) never comes into agreement, so
// after kMaxStage0Restarts restarts the connection fails with connectionError.

#include "transfer/JobPoller.h"

namespace kiv {

class ConnectionLogic : public JobPoller {
    Q_OBJECT

public:
    // Plugging in or out settles within a few runs of stage 0; this many more is a port
    // that will not be read.
    static constexpr int kMaxStage0Restarts = 10;

    explicit ConnectionLogic(KivUsbManager& usbManager) : JobPoller(usbManager) {}

    // A new connection: stage 0.
    void start();
    void startNextStage();
    int getStage() const { return stage; }

public slots:
    virtual void startConnectionStage0();
    virtual void startConnectionStage1();
    virtual void startConnectionStage2();
    virtual void startConnectionStage3();
    virtual void startConnectionStage4();
    virtual void startConnectionStage5();
    virtual void startConnectionStage6();
    virtual void startConnectionStage8();
    virtual void startConnectionStage7();

    void checkConnectionStage0();
    void pollCurrentStage();

signals:
    void noDevices();
    void stage0Complete();
    void stage1Complete();
    void stage2Complete();
    void stage3Complete();
    void stage4Complete();
    void stage5Complete();
    void stage6Complete();
    void stage7Complete();
    void stage8Complete();
    // Stage 0 gave up: the driver still counted devices that it could not list. Every other
    // failure of a stage shows in the device flags read after the stage's signal.
    void connectionError();

private:
    // Stages 1 to 8 leave the stage number as it is: startNextStage has set it.
    void startStage(int startedStage);

    int stage = 0;
    // Restarts of stage 0 for a disagreeing count since this connection began or the count
    // last agreed.
    int stage0Restarts = 0;
};

}  // namespace kiv
