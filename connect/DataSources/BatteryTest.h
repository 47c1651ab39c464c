#pragma once
// Decides for every connected logger whether its battery counts as connected: twenty raw
// readings of "r" per device, then a verdict from their mean and spread. A battery that
// is not connected reads high and wanders (the logger runs from its charger).

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/clock/Clock.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class BatteryTest {
public:
    static constexpr std::size_t kReadingsWanted = 20;
    static constexpr int kMaxPasses = 40;
    // Fewer readings than this are not enough to judge: the battery counts as connected.
    static constexpr std::size_t kReadingsToJudge = 15;
    // A mean up to this is a battery under load, whatever the spread.
    static constexpr unsigned kHighestLoadedMean = 160;
    static constexpr unsigned kMostSteadySpread = 5;
    // A reply byte owed this long is given up on in the test: the logger is asked again. Twice
    // what the command frame waits for a battery reply (6 s): a logger sends its replies in
    // order, so a late byte given up too soon comes ahead of the next reply. Bytes given up on
    // may still come; the test drops them when they do, and what the logger still owes when the
    // test ends is handed on to the next job (AttachedDevice::oweReplyBytes).
    static constexpr std::chrono::milliseconds kOwedByteLostAfter{12000};
    // Passes spent only waiting for the rest of replies under way are not counted, up to this
    // long a test: a logger whose every reply ends late, each by up to about a second, still
    // gives its twenty readings.
    static constexpr std::chrono::milliseconds kMostWaitForLateReplies{20000};

    // Each line starts empty, with what its logger still owes from an earlier job.
    explicit BatteryTest(ConnectionManager& manager);

    // The collection loop; stores into *cancelRequested whether the device count changed.
    void checkForConnectedDeviceChanges(bool* cancelRequested);
    // Judges every device of the visited lists on the readings it has. A logger that was asked
    // and gave no whole reading is not judged: it is marked batteryUnread.
    void evaluateAll();
    // Tests again, on a fresh set of readings, each logger whose "not connected" one reading
    // alone decided (see oneReadingDecides); the second verdict stands. The others keep theirs.
    void testAgainWhereOneReadingDecided(bool* cancelRequested);
    void logDevicesWithNotEnoughReadings();
    static void logFailedBatteryValues(bool verdict, const std::vector<std::uint8_t>& readings);
    // True: the battery counts as connected.
    static bool judge(const std::vector<std::uint8_t>& readings);
    // The battery counts as not connected, but with one of the judged readings left out it would
    // count as connected. The line has no checksum: one reading garbled high must not alone call
    // a good battery not connected, so such a verdict is tested again before it is believed.
    static bool oneReadingDecides(const std::vector<std::uint8_t>& readings);

private:
    // What the test knows of one logger's line. The link has no checksum: a reply whose last
    // byte is late is left on the line until that byte comes, and the logger is not asked again
    // meanwhile, so that the two bytes read are always one reply. A reply torn by a purge still
    // owes its last byte, and until it has come (or is taken as lost) any two bytes read are the
    // end of the old reply and the head of a new one.
    struct Line {
        std::uint32_t owed = 0;  // reply bytes asked for and not yet seen
        std::uint32_t givenUp = 0;  // bytes owed too long that may still come
        platform::Clock::time_point heard{};  // the last question or byte
        bool asked = false;
        // Not asked in this pass: a reply of it was under way or torn.
        bool waiting = false;
    };

    // The verdict on the judged readings (all but the last), with the mean taken over `count`.
    static bool connectedOn(std::vector<std::uint8_t> judged, std::size_t count);
    void evaluate(AttachedDevice& device);
    // Every device takes part in a first test; a second one is only for those tested again.
    bool takesPart(const AttachedDevice& device) const;
    static bool isPending(AttachedDevice& device);
    static bool isFinished(AttachedDevice& device);
    // Asks a pending logger for one reading, unless a reply of it is still under way or came
    // torn and still owes bytes.
    void ask(AttachedDevice& device);
    // Up to three attempts at the reply of a logger that was asked in this pass.
    void collect(AttachedDevice& device);
    // The reading of a whole reply read off the queue, when two bytes were there.
    std::optional<std::uint8_t> readOneValue(AttachedDevice& device, Line& line);
    // Counts and drops whatever waits on the line of a device that still lacks readings.
    void purge(AttachedDevice& device);
    // Hands what each logger still owes on to the next job, which asks that logger nothing
    // before it has come: the test itself waits for no logger's bytes at its end.
    void handOverOwedBytes();
    // Drops bytes on the line beyond the replies under way: the late end of a reply given up on.
    static void dropStrayBytes(AttachedDevice& device, Line& line);
    // Counts `bytes` dropped off the line against what it owes.
    static void dropped(Line& line, std::uint32_t bytes);
    // A reply came in part: its last bytes are still on their way, or lost.
    static bool isTorn(const Line& line);
    // Bytes of replies asked for wait on the line, unread: the head of one waiting for its last
    // byte, or a whole one that came after the last look for it. Nothing more than was asked.
    static bool isUnderWay(AttachedDevice& device, const Line& line);
    // Takes bytes owed too long as lost; a reply under way that lost its end is dropped.
    static void forgiveLostBytes(AttachedDevice& device, Line& line);

    ConnectionManager& manager_;
    std::map<const AttachedDevice*, Line> lines_;
    // Loggers whose "not connected" one reading alone decided, and then those tested again.
    std::vector<AttachedDevice*> inDoubt_;
    std::vector<const AttachedDevice*> testedAgain_;
    bool askedInPass_ = false;
    bool waitedInPass_ = false;
};

}  // namespace kiv
