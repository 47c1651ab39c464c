#pragma once
// Stage 2 of a connection: the connect handshake with every logger whose port is open. A
// logger answers "a" when it is ready, or "K" and a 13-byte record that carries its serial
// digits when it is busy recording. Stage 6 (ConnectionStage6) repeats it later, polling
// faster and longer, gives up on loggers that never answer, and writes the serial digits
// back to the recording ones. Lives for one connectAll call.

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "core/parse/KivDeviceType.h"
#include "platform/clock/Clock.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class ConnectionStage2 {
public:
    static constexpr std::uint8_t kConnectCommand = 'c';
    static constexpr std::uint8_t kDisconnectCommand = 'd';
    static constexpr std::uint8_t kReadyReply = 'a';
    static constexpr std::uint8_t kRecordingReply = 'K';
    // Follows the recording reply; bytes 0, 2, 3, 4 and 5 carry serial digits 0, 2, 3, 4, 1.
    static constexpr std::uint32_t kRecordingRecordBytes = 13;
    // Serial write-back to a recording logger: this byte, then the five digit bytes.
    static constexpr std::uint8_t kWriteSerialCommand = 'C';
    // A digit byte on the line is the digit minus this, modulo 256.
    static constexpr std::uint8_t kDigitOffset = 16;
    // A recording logger is taken for the main model of this family, as far as this program tells.
    static constexpr KivDeviceType kRecordingFamily = KIV_DEVICE_MICRO;

    static constexpr int kTimeLimitSeconds = 10;
    static constexpr int kPeriodMs = 100;
    static constexpr int kRepeatTimeLimitSeconds = 50;
    static constexpr int kRepeatPeriodMs = 1;
    // The record crosses the line right behind its "K". A "K" with no record behind it this
    // long after it was read is an answer garbled on the line, and the logger is asked again.
    static constexpr int kRecordWaitMs = 2000;

    explicit ConnectionStage2(ConnectionManager* owner);
    virtual ~ConnectionStage2() = default;

    // `cancelRequested` receives whether the number of FTDI devices changed meanwhile.
    virtual void connectAll(bool* cancelRequested);
    // Reads the handshake answer of one logger; true when it answered.
    bool doKivConnectionLoop(AttachedDevice& device);

protected:
    ConnectionStage2(ConnectionManager* owner, bool isRepeatStage, bool markFailuresOnTimeout);

    ConnectionManager* owner;
    bool isRepeatStage;
    bool timedOut = false;
    bool markFailuresOnTimeout;

private:
    bool isPending(const AttachedDevice& device) const;
    bool sendConnect(AttachedDevice& device);
    bool receive(AttachedDevice& device);
    bool readRecordingRecord(AttachedDevice& device);
    void markSilentDevices();
    void writeSerialBack(AttachedDevice& device);

    // Loggers that answered "K" in this stage, and those of them whose record is still to come,
    // since when.
    std::set<const AttachedDevice*> answeredRecording_;
    std::map<const AttachedDevice*, platform::Clock::time_point> awaitingRecord_;
    // Loggers whose "K" this stage has logged.
    std::set<const AttachedDevice*> loggedRecording_;
    // The record a recording logger gave last, until the next one agrees with it: one noisy
    // byte would otherwise become a serial digit, and be written back into the logger.
    std::map<const AttachedDevice*, std::array<std::uint8_t, kRecordingRecordBytes>> unconfirmedRecord_;
};

}  // namespace kiv
