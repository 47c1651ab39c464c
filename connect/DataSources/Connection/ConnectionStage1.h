#pragma once
// Stage 1 of a connection: opens and configures the serial port of every logger that stage 0
// found, trying each port about once a second until it opens or the stage's time runs out.
// Stage 5 (ConnectionStage5) does the same again with a longer limit and gives up on ports
// that never opened. Lives for one connectAll call.

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class ConnectionStage1 {
public:
    static constexpr int kTimeLimitSeconds = 10;
    static constexpr int kRetryPeriodMs = 1000;

    explicit ConnectionStage1(ConnectionManager* owner);
    virtual ~ConnectionStage1() = default;

    // `cancelRequested` receives whether the attached devices changed meanwhile: their number, or
    // the port at a device's index.
    virtual void connectAll(bool* cancelRequested);
    // Opens the device's port and sets it up for the command speed; false when any step fails
    // (the port is then closed again, so the next try starts afresh). The port at the device's
    // index must be the one stage 0 listed, by its location and its serial text; when it is
    // another, nothing is said to it, and portsChanged is set.
    bool establishFtdiConnection(AttachedDevice& device);

protected:
    ConnectionStage1(ConnectionManager* owner, int timeLimitSeconds, int retryPeriodMs, bool markFailuresOnTimeout);

    ConnectionManager* owner;
    int timeLimitSeconds;
    int retryPeriodMs;
    bool markFailuresOnTimeout;
    // A port found other than stage 0 listed it: the stage ends with cancelRequested set, so
    // that the ports are listed again before any is opened.
    bool portsChanged = false;
};

}  // namespace kiv
