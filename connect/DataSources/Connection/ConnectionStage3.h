#pragma once
// Stage 3 of a connection: reads device time, compatibility, battery and serial number of
// every connected logger. Stage 7 (ConnectionStage7) repeats it later and marks loggers that
// stay silent as failed. Lives for one connectAll call.

namespace kiv {

class ConnectionManager;

class ConnectionStage3 {
public:
    static constexpr int kPauseBeforeCommandMs = 200;

    explicit ConnectionStage3(ConnectionManager* owner);
    virtual ~ConnectionStage3() = default;

    // `cancelRequested` is set when the number of FTDI devices changed during a command.
    virtual void connectAll(bool* cancelRequested);

protected:
    ConnectionStage3(ConnectionManager* owner, bool markTimeouts);

    ConnectionManager* owner;
    bool markTimeouts;
};

}  // namespace kiv
