#pragma once
// The frame every logger command shares. One command serves all attached loggers at once:
// it writes its request to every device that still needs it, polls the replies of all of
// them together, retries the silent ones, optionally marks those that stayed silent as
// failed, and ends by clearing the answered flags and purging the buffers. A change in the
// number of FTDI devices aborts it with ConnectionChangeDuringCommand.
//
// A subclass (CR_ + its purpose) says only what is its own: the request, the pending test,
// the reply and its decoding, and its row of Settings.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/parse/KivDeviceType.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class CommandResponse {
public:
    class ConnectionChangeDuringCommand : public std::runtime_error {
    public:
        ConnectionChangeDuringCommand() : std::runtime_error("Connection change during command") {}
    };

    enum class Marking { IfAsked, Always, AlwaysBadStop };

    // One row of the command table.
    struct Settings {
        const char* description;  // for the time-out line: "... timed out on " + description
        int pollPeriodMs;
        int timeLimitSeconds;
        int attempts;
        bool allDevices;  // every list, with the all-devices wait; else the list of listType
        Marking marking;
    };

    virtual ~CommandResponse() = default;

    // Leaves its results in the devices. markTimeouts: devices it asked that never gave an
    // acceptable reply are marked failed (the bad-stop commands always mark).
    virtual void run(ConnectionManager& manager, bool markTimeouts) = 0;

    // Whether the last run asked `device` and got no acceptable reply from it, whether or
    // not it was marked for that.
    bool leftUnanswered(const AttachedDevice& device) const { return unanswered_.contains(&device); }

    // Called by a class's checkResponse with a whole reply it would accept, before it decodes it.
    // True: the reply is held back, not taken. That happens to a device whose replies are in
    // doubt (AttachedDevice::repliesInDoubt) unless the reply agrees with the whole reply it
    // gave in the attempt just before; the run then asks it again. checkResponse returns true
    // for a held reply (nothing more is to be read in this attempt) and leaves
    // responseReceived clear. A reply that carries a live value (a clock, a measurement)
    // says with `agrees` how far two replies of one logger may differ.
    using Agreement = bool (*)(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now);
    bool holdUnconfirmed(AttachedDevice& device, std::span<const std::uint8_t> reply, Agreement agrees = nullptr);

    // Which devices a command addresses.
    static bool pendingStage3(const AttachedDevice& device);
    static bool pendingStage4(const AttachedDevice& device);
    static bool pendingBadStop(const AttachedDevice& device);
    static bool pendingConnected(const AttachedDevice& device);

    // The list slot the command addresses; KIV_DEVICE_UNKNOWN when it addresses every list.
    int listType = KIV_DEVICE_UNKNOWN;
    // true: the closing purge, the time-out marking and the abort purge visit only the
    // devices of listType; false: every device.
    bool typeOnly = false;

protected:
    using DeviceTest = std::function<bool(AttachedDevice&)>;
    using DeviceAction = std::function<void(AttachedDevice&)>;

    CommandResponse() = default;
    CommandResponse(int listType, bool typeOnly) : listType(listType), typeOnly(typeOnly) {}

    // The attempts, waits, marking and closing purge of one run. The request goes only to
    // devices for which `pending` holds when it is written.
    void runAttempts(ConnectionManager& manager, const Settings& settings, bool markTimeouts,
                     const DeviceTest& pending, const DeviceAction& request, const DeviceTest& checkResponse);

    // Marks the devices this run asked that have no accepted reply (for an all-devices command,
    // also those it could not ask whose device information is still unread).
    void handleTimeouts(ConnectionManager& manager, const char* description);
    // The same, for devices whose recording was stopped without its stop information.
    void handleTimeoutsBadStop(ConnectionManager& manager, const char* description);

    // A request that is the command byte alone; the write's result is not looked at, since a
    // request that did not go out shows as a missing reply.
    static DeviceAction commandByte(std::uint8_t command);

private:
    void markSilent(ConnectionManager& manager, const char* description, bool badStopOnly);
    void visitPurged(ConnectionManager& manager, const std::function<void(AttachedDevice&)>& visit);
    void finish(ConnectionManager& manager, const Settings& settings, bool markTimeouts);
    // After an attempt's wait: puts in doubt every asked device that gave no whole reply in
    // it; true when some device's reply was held and it must be asked again.
    bool settleAttempt();
    [[noreturn]] void abort(ConnectionManager& manager);

    // Devices this run wrote its request to.
    std::set<AttachedDevice*> asked_;
    std::set<const AttachedDevice*> unanswered_;
    // An all-devices command: its marking also covers the loggers it did not ask.
    bool marksUnasked_ = false;
    // A whole reply held back from a device in doubt, and the attempt that brought it.
    struct HeldReply {
        std::vector<std::uint8_t> bytes;
        int attempt;
    };
    std::map<const AttachedDevice*, HeldReply> held_;
    int attempt_ = 0;
};

}  // namespace kiv
