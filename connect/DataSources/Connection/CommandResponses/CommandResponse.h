#pragma once
// The frame every logger command shares. One command serves all attached loggers at once:
// it writes its request to every device that still needs it, polls the replies of all of
// them together, retries the silent ones, optionally marks those that stayed silent as
// failed, and ends by clearing the answered flags and purging the buffers. A change in the
// ports (their number, or a held logger's port no longer at its index) aborts it with
// ConnectionChangeDuringCommand.
//
// A subclass (CR_ + its purpose) says only what is its own: the request, the pending test,
// the reply and its decoding, and its row of Settings.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/parse/KivDeviceType.h"
#include "platform/clock/Clock.h"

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
    enum class Confirmation { WhenInDoubt, Always };

    // One row of the command table.
    struct Settings {
        const char* description;  // for the time-out line: "... timed out on " + description
        int pollPeriodMs;
        int timeLimitSeconds;
        int attempts;
        bool allDevices;  // every list, with the all-devices wait; else the list of listType
        Marking marking;
        // Always: a value that decides what is downloaded, how it is decoded or what is written
        // back; it is taken only when two whole replies in a row agree, on every road.
        // WhenInDoubt: a reply is taken at once unless the logger's replies are in doubt.
        Confirmation confirmation = Confirmation::WhenInDoubt;
        // Whether a logger whose whole replies never agreed is marked like a silent one. A value
        // the road can go on without (the battery voltage) leaves it unmarked, with no value.
        bool unconfirmedMarked = true;
    };

    virtual ~CommandResponse() = default;

    // Leaves its results in the devices. markTimeouts: devices it asked that never gave an
    // acceptable reply are marked failed (the bad-stop commands always mark).
    virtual void run(ConnectionManager& manager, bool markTimeouts) = 0;

    // Whether the last run asked `device` and got no acceptable reply from it, whether or
    // not it was marked for that.
    bool leftUnanswered(const AttachedDevice& device) const { return unanswered_.contains(&device); }

    // Called by a class's checkResponse with a whole reply it has read; its result is what
    // checkResponse returns. `take` decodes a reply into the device and says whether it is
    // taken (false: read, but not believable, and the logger is asked again like a silent one).
    // A reply is taken at once, unless the command's values need confirming or the logger's
    // replies are in doubt (AttachedDevice::inDoubt): then it is held, and taken only when it is
    // the same as the whole reply just before it (or agrees with those before it within the
    // value's `tolerance`), and the line stayed quiet after each; the run asks again until they
    // do (see runAttempts).
    using Agreement = bool (*)(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now);
    // How far replies of a value may differ and still agree, and how many whole replies in a row
    // must agree so. A live value (a clock) moves between two replies, and two that agree within
    // its change suffice. A measurement that honestly wanders within a tolerance takes three:
    // two garbled replies in a row may land that close to each other, three hardly ever do.
    struct Tolerance {
        Agreement within = nullptr;
        std::size_t inARow = 2;
    };
    using Take = std::function<bool(AttachedDevice&, std::span<const std::uint8_t>)>;
    bool offerReply(AttachedDevice& device, std::span<const std::uint8_t> reply, Take take, Tolerance tolerance);
    bool offerReply(AttachedDevice& device, std::span<const std::uint8_t> reply, Take take);

    // Whether the last run asked `device`, had whole replies from it, but never two in a row
    // that agreed: it answered, but gave no value.
    bool leftUnconfirmed(const AttachedDevice& device) const { return unconfirmed_.contains(&device); }

    // How long the line must stay quiet behind a reply of `device` before it may be taken: a
    // short guard, or for a logger in doubt one time-out and one poll period of the command, and
    // twice as long again as the reply took to come after its question (`replyTook`): a reply
    // that came late may be the late end of one given up on with the head of the next, whose own
    // end comes as late.
    static int quietGuardMs(AttachedDevice& device, int timeLimitSeconds, int pollPeriodMs,
                            platform::Clock::duration replyTook);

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
    // devices for which `pending` holds when it is written. The run goes in rounds: each asks
    // every device still without a taken reply and waits for them together. A round that
    // brings a device no whole reply in the time-out uses up one of its attempts; a round that
    // brings one it cannot take yet (to be confirmed, or with a byte over) asks it again at
    // once, looking for the reply every 20 ms, up to three asks beyond its attempts.
    void runAttempts(ConnectionManager& manager, const Settings& settings, bool markTimeouts,
                     const DeviceTest& pending, const DeviceAction& request, const DeviceTest& checkResponse);

    // Marks the devices this run asked that have no accepted reply (for an all-devices command,
    // also those it could not ask whose device information is still unread).
    void handleTimeouts(ConnectionManager& manager, const char* description);
    // The same, for devices whose recording was stopped without its stop information.
    void handleTimeoutsBadStop(ConnectionManager& manager, const char* description);

    // A request that is the command byte alone, asking for a reply of `replyBytes`. A request
    // that did not go out shows as a missing reply (and is owed nothing).
    static DeviceAction commandByte(std::uint8_t command, std::uint32_t replyBytes);

private:
    // Gives the loggers this command asks, for as long as it would wait for a reply, the time to
    // send what their lines still owe from earlier requests.
    void waitForLinesThatOwe(ConnectionManager& manager, const Settings& settings, const DeviceTest& pending);
    void markSilent(ConnectionManager& manager, const char* description, bool badStopOnly);
    void visitPurged(ConnectionManager& manager, const std::function<void(AttachedDevice&)>& visit);
    void finish(ConnectionManager& manager, const Settings& settings, bool markTimeouts);
    // After a round's wait: takes the replies that agree with the one before and came on a
    // quiet line, keeps the others for comparison and counts the devices that gave no whole
    // reply as silent for that attempt.
    void settleRound(const std::vector<AttachedDevice*>& round);
    // Devices whose line carried a byte within `guardMs` after their held reply.
    std::set<const AttachedDevice*> strayBytesBehind(const std::vector<AttachedDevice*>& round, int guardMs,
                                                     bool inDoubt);
    [[noreturn]] void abort(ConnectionManager& manager);

    // Devices this run wrote its request to.
    std::set<AttachedDevice*> asked_;
    std::set<const AttachedDevice*> unanswered_;
    // An all-devices command: its marking also covers the loggers it did not ask.
    bool marksUnasked_ = false;
    const Settings* settings_ = nullptr;
    // What one run knows of one device's replies.
    struct Replies {
        int asks = 0;
        // Asks that brought no whole reply in the command's time-out (or none that was taken).
        int silent = 0;
        bool gaveWhole = false;
        // The whole replies just before, counted in a row on a quiet line (the last one last);
        // the next one is taken when it agrees with them.
        std::vector<std::vector<std::uint8_t>> inARow;
        // The whole reply of this round, held until the round is settled, when it was read and
        // when its question went out.
        std::optional<std::vector<std::uint8_t>> held;
        platform::Clock::time_point heldAt{};
        platform::Clock::time_point askedAt{};
        // How often this round looked for the reply: it came whole within one such period
        // before it was read.
        int polledEveryMs = 0;
        // The soonest after its question that an earlier whole reply of this run can have come
        // whole; none before the first.
        std::optional<platform::Clock::duration> soonestWhole;
        // The most that an earlier whole reply of this run came whole later than it could have.
        platform::Clock::duration mostCameWholeLate{};
        Take take;
        Tolerance tolerance;
    };
    // The confirmation rule: whether `now` is the same as the whole reply just before it, or
    // agrees with as many before it as its tolerance asks. Two garbled replies in a row, each
    // garbled another way, are never the same; the same garble twice with another reply between
    // them does not count, as nothing tells it from the value.
    static bool confirms(const Replies& r, const std::vector<std::uint8_t>& now);
    // The guard behind the held reply of `device`: for a logger not in doubt, the short guard and
    // twice the most that a reply of the run came whole late (cameWholeLate) or that the end of a
    // reply of the logger came after its head (AttachedDevice::mostReplyEndLag).
    int guardFor(AttachedDevice& device, const Replies& r) const;
    // How much later than it could have the held reply came whole: later than its bytes take on
    // the line, and later than an earlier reply of the run came whole after its question. Zero
    // within a poll period of either, and for the run's first whole reply. A logger that holds
    // back the end of its replies sends the head of the next one behind it, so a reply shifted by
    // it may come whole in time; its own end is held back as long as the first one's was.
    static platform::Clock::duration cameWholeLate(const Replies& r);
    std::set<const AttachedDevice*> unconfirmed_;
    std::map<const AttachedDevice*, Replies> replies_;
};

}  // namespace kiv
