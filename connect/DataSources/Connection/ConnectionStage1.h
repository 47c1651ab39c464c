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

    // `cancelRequested` receives whether the number of FTDI devices changed meanwhile.
    virtual void connectAll(bool* cancelRequested);
    // Opens the device's port and sets it up for the command speed; false when any step fails
    // (the port is then closed again, so the next try starts afresh).
    bool establishFtdiConnection(AttachedDevice& device);

protected:
    ConnectionStage1(ConnectionManager* owner, int timeLimitSeconds, int retryPeriodMs, bool markFailuresOnTimeout);

    ConnectionManager* owner;
    int timeLimitSeconds;
    int retryPeriodMs;
    bool markFailuresOnTimeout;
};

}  // namespace kiv
