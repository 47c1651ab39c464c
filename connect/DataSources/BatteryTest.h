#pragma once
// Decides for every connected logger whether its battery counts as connected: twenty raw
// readings of "r" per device, then a verdict from their mean and spread. A battery that
// is not connected reads high and wanders (the logger runs from its charger).

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <optional>
#include <vector>

#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "platform/clock/Clock.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class BatteryTest {
public:
    static constexpr std::size_t kReadingsWanted = 20;
    static constexpr int kMaxPasses = 40;
    // Fewer readings than this are not enough to judge: the battery counts as connected. A logger
    // whose line failed the test's time for its replies is not set up on so few but tried again.
    static constexpr std::size_t kReadingsToJudge = 15;
    // A mean up to this is a battery under load, whatever the spread.
    static constexpr unsigned kHighestLoadedMean = 160;
    static constexpr unsigned kMostSteadySpread = 5;
    // How long the command frame lets a battery reply take from its question. A logger whose
    // replies come whole and in order within it, however slowly, is waited for reply by reply,
    // whoever else waits for the test.
    static constexpr std::chrono::seconds kReplyTimeLimit{CR_ReadBattery::kTimeLimitSeconds};
    // A reply under way is waited for this long from its question before what came of it is
    // dropped and the rest given up on: twice what the command frame waits for a battery reply,
    // so that a logger whose replies end a few seconds late still gives its readings.
    static constexpr std::chrono::milliseconds kReplyTimeOut{12000};
    // A reading read while bytes given up on may still come is held until the line has stayed
    // quiet this long behind it: a late byte given up on would have come ahead of it and left
    // that reply's own last byte to come behind it, as late as the one given up on, asked for
    // up to a time-out and a pass before. Quiet that long, it proves those bytes lost. A logger
    // seen to send the end of a reply later still after its head is held that long and a little
    // more (doubtGuard).
    static constexpr std::chrono::milliseconds kDoubtGuard{kReplyTimeOut + std::chrono::seconds(2)};
    // While other loggers wait for the test to end, a reply under way past kReplyTimeLimit is
    // given up on then, and its logger asked again, once a test. A reply torn on the line is
    // answered whole by the next about as soon as its own head came: a logger whose answer comes
    // in that while (and kEarlyReplySlack more) is given its time, its reading held for this long
    // (doubtGuard) with the others waiting; one whose answer does not is late, and holds up nobody.
    static constexpr std::chrono::milliseconds kDoubtGuardPastTheLimit{kReplyTimeLimit + std::chrono::seconds(2)};
    // A reply whole sooner than this before a logger's replies come whole is held as one that may
    // be out of step.
    static constexpr std::chrono::milliseconds kEarlyReplySlack{250};
    // A logger whose replies were seen to end later than this after their heads is asked again
    // before the end of its last reply could show behind it: its readings stay on trial until its
    // line has been seen quiet behind them, with nothing owed, for longer than its replies end
    // late (quietToConfirm). Without a stray byte that costs it one such wait a test; with one,
    // the readings on trial are read again.
    static constexpr std::chrono::milliseconds kStaysOnTrialBeyond{50};
    // Waiting beyond kReplyTimeLimit (for the rest of replies under way, or for the guard of a held
    // reading) is spent up to this long a test, and only while no other logger waits for the test
    // to end: a reply torn once costs its time-out and the guard of the reading after it, not the
    // readings (with others waiting, see kDoubtGuardPastTheLimit); a logger whose line is later
    // than that holds up nobody but itself, and waits for its line in its own download.
    static constexpr std::chrono::milliseconds kMostWaitForLateReplies{kReplyTimeOut + kDoubtGuard
                                                                       + std::chrono::seconds(4)};
    // Tests in all, the first included, that a battery whose readings say "not connected" may be
    // given while what decides that could be a few garbled readings: a battery that is not
    // connected says so on every test, and the verdict of the last one stands.
    static constexpr int kMostTests = 4;

    // Each line starts empty, with what its logger still owes from an earlier job.
    explicit BatteryTest(ConnectionManager& manager);

    // The collection loop; stores into *cancelRequested whether the device count changed for the
    // devices held (KivConnectUtilities::deviceCountChanged).
    void checkForConnectedDeviceChanges(bool* cancelRequested);
    // Judges every device of the visited lists on the readings it has. A logger that was asked,
    // whose line failed the time the test gives a reply and that gave too few whole readings to
    // judge, is not judged: it is marked batteryUnread.
    void evaluateAll();
    // Tests again, on a fresh set of readings, each logger whose readings said "not connected":
    // the line has no checksum, and garbled readings look like a battery that wanders. A verdict
    // that a few of the readings could have made is tested again, up to kMostTests tests in all;
    // the last verdict stands. The others keep theirs. A changed set of devices leaves them to the
    // test that follows the connection made again.
    void testAgainWhereNotConnected(bool* cancelRequested);
    void logDevicesWithNotEnoughReadings();
    // The set of devices changed during the test, or during a test made again.
    bool cutShort() const { return cutShort_; }
    static void logFailedBatteryValues(bool verdict, const std::vector<std::uint8_t>& readings);
    // True: the battery counts as connected.
    static bool judge(const std::vector<std::uint8_t>& readings);
    // The battery counts as not connected, but with one of the judged readings left out it would
    // count as connected.
    static bool oneReadingDecides(const std::vector<std::uint8_t>& readings);
    // The same with up to `most` of the judged readings left out.
    static bool fewReadingsDecide(const std::vector<std::uint8_t>& readings, std::size_t most);
    // Garbled readings that a "not connected" on a later test may rest on before it is tested
    // again: the line may garble a few of them, never a majority; a battery that is not connected
    // sweeps a band so wide that no steady band holds as many of its readings.
    static constexpr std::size_t kMostReadingsGarbledOnASecondTest = 7;
    // A reading this far below the middle of a test's readings is no reading of that battery.
    static constexpr unsigned kFarBelowTheOthers = 30;

private:
    // What the test knows of one logger beyond the line's own account of its bytes
    // (AttachedDevice): a reply whose last byte is late is left on the line until that byte
    // comes, and the logger is not asked again meanwhile, so that the two bytes read are always
    // one reply.
    struct Turn {
        bool asked = false;
        // Questions in this test, and when those not answered yet went out, the test before's
        // included, the oldest first (a logger answers in order).
        int questions = 0;
        std::deque<platform::Clock::time_point> unansweredSince;
        // Not asked in this pass: a reply of it was under way or torn, or a reading waits for
        // its guard.
        bool waiting = false;
        // A reply of it took longer than kReplyTimeLimit in this test, or was given up on, or the
        // test ended while it waited beyond that: its line failed the test, not its battery.
        bool lineFailed = false;
        // A reading read while bytes given up on may still come, and until when the line must
        // stay quiet behind it (doubtGuard).
        std::optional<std::uint8_t> held;
        platform::Clock::time_point heldUntil{};
        // For a reply given up on after its head had come, a time before which the head cannot
        // have come. The first reply read after it, or the bytes found on the line when more is
        // given up on before one is, then shows how late the end of a reply of this logger may
        // come: what came behind the head since, at the most (mostEndAfterAHead).
        std::optional<platform::Clock::time_point> givenUpHeadAfter;
        platform::Clock::duration mostEndAfterAHead{};
        // Asked again in this test for a reply under way past kReplyTimeLimit, with others waiting;
        // the answer is due whole by wholeDueBy, as soon after the question as the head of the
        // reply given up on came (headTook) and a little more, unless more is given up on
        // meanwhile. Given its time: that answer came whole in time and is held for its guard
        // (kDoubtGuardPastTheLimit at the least).
        bool askedAgainPastTheLimit = false;
        platform::Clock::duration headTook{};
        std::optional<platform::Clock::time_point> wholeDueBy;
        bool givenItsTime = false;
        // How soon after its question the held reading came whole, when it was held for coming
        // sooner than this logger's replies do.
        std::optional<platform::Clock::duration> heldCameWholeAfter;
        // The soonest after its question that a reading taken came whole.
        std::optional<platform::Clock::duration> soonestWhole;
        // Where the readings start whose line has not been seen in step behind them: the last
        // alone, until the logger is asked again; for a logger whose replies end late, every one
        // since its line was last seen in step (kStaysOnTrialBeyond). Empty: none on trial.
        std::optional<std::size_t> trialFrom;
    };
    // Who keeps the collection loop going after a pass.
    enum class Hold {
        Nobody,
        WithinTheTimeLimit,  // a reply asked for less than kReplyTimeLimit ago is awaited
        Asked,               // a logger was asked in the pass, or is to be asked in the next
        BeyondTheTimeLimit,  // only loggers whose lines are later than that wait
    };

    // The verdict on the judged readings (all but the last), with the mean taken over `count`: the
    // test's readings, those it lacks of a full test included.
    static bool connectedOn(std::vector<std::uint8_t> judged, std::size_t count);
    // `test`: 1 for the first test, 2 for the first made again, and so on.
    void evaluate(AttachedDevice& device, int test);
    // A logger whose readings said "not connected" when the set of devices changed before it was
    // tested again: `readings` (enough to judge) become its own and give its verdict for now, and
    // the test that follows the connection made again tests it again.
    static void leaveToTheNextTest(AttachedDevice& device, std::vector<std::uint8_t> readings);
    // A logger tested again whose line gave too few readings to judge: the verdict of `readings`
    // (the test before, enough to judge) stands as the last one, with their log line.
    static void keepTheVerdictBefore(AttachedDevice& device, std::vector<std::uint8_t> readings);
    // Every device takes part in a first test; a later one is only for those tested again.
    bool takesPart(const AttachedDevice& device) const;
    bool isPending(AttachedDevice& device) const;
    bool isFinished(AttachedDevice& device) const;
    // A logger whose replies end late: the end of a reply made whole early by a stray byte comes
    // after the next question went out, and would be taken for part of its reply.
    static bool readingsStayOnTrial(const AttachedDevice& device);
    // How long the line of such a logger stays quiet behind its last reply, with nothing owed,
    // before the readings on trial count as read in step.
    static platform::Clock::duration quietToConfirm(const AttachedDevice& device);
    // How long the line must stay quiet behind a reading held while bytes given up on may still come.
    static platform::Clock::duration doubtGuard(const Turn& turn);
    // It has readings on trial.
    bool waitsInTrial(const AttachedDevice& device) const;
    // The readings of a logger that has all it wants wait for its line to be seen in step.
    bool awaitsConfirmation(const AttachedDevice& device) const;
    // Asks a pending logger for one reading, unless a reply of it is still under way or came
    // torn, or a reading of it waits for its guard.
    void ask(AttachedDevice& device);
    // Up to three attempts at the reply of a logger that was asked in this pass.
    void collect(AttachedDevice& device);
    // Confirms the readings on trial once the line has been quiet behind them long enough
    // (quietToConfirm), with nothing owed and nothing given up on still to come.
    static void confirmReadingsOnTrial(AttachedDevice& device, Turn& turn, std::uint32_t queued);
    // At the end of the collection: readings still on trial are withdrawn or confirmed as the line
    // stands, and those it cannot confirm are not judged.
    void judgeNoReadingOnTrial(AttachedDevice& device);
    // Withdraws the readings on trial when bytes beyond the replies asked for have come behind
    // them.
    static void withdrawReadingsOnTrial(AttachedDevice& device, Turn& turn, std::uint32_t queued);
    // Drops the readings on trial and ends the trial; returns how many were dropped.
    static std::size_t dropReadingsOnTrial(AttachedDevice& device, Turn& turn);
    // A held reading: dropped when a byte came behind it, taken once its guard has passed.
    void settleHeldReading(AttachedDevice& device, Turn& turn);
    // Drops whatever waits on the line of a device that still lacks readings, but for the reply
    // under way.
    void purge(AttachedDevice& device);
    // What kept the loop going in the pass just made.
    Hold holdAfterThePass();
    // A logger still pending waits for a reply asked for less than kReplyTimeLimit ago, on a
    // line with no bytes given up on.
    bool waitsWithinTheTimeLimit(AttachedDevice& device);
    // Every question still unanswered has its reply whole on the line, unread, with no doubt on
    // the line: the replies are read in the next pass, not waited for.
    bool hasWholeRepliesToRead(AttachedDevice& device);
    // Forgets the questions whose replies have come or were given up on: what the line still
    // awaits answers the latest. `come`: reply bytes asked for that wait on the line, unread,
    // and answer questions as well.
    static void forgetAnswered(const AttachedDevice& device, Turn& turn, std::uint32_t come = 0);
    // A logger whose line kept to kReplyTimeLimit waits for the test to end: one that has its
    // readings, or that is not tested; nobody in the test after the connection made again.
    bool someoneWaitsForTheEnd();
    // A reply came in part: its last bytes are still on their way, or lost.
    static bool isTorn(const AttachedDevice& device);
    // Bytes of replies asked for wait on the line (`queued` of them), unread: the head of one
    // waiting for its last byte, or a whole one that came after the last look for it. Nothing
    // more than was asked.
    static bool isUnderWay(const AttachedDevice& device, std::uint32_t queued);
    // A reply under way that did not come whole in its time-out, or bytes beyond the replies
    // asked for: what waits is dropped, and what is still owed given up on. What is queued then.
    std::uint32_t giveUpWhatIsLate(AttachedDevice& device, std::uint32_t queued);
    // Drops the head of the reply under way (`queued` bytes of it on the line) and gives up on
    // the rest, which may still come.
    static void giveUpTheReplyUnderWay(AttachedDevice& device, Turn& turn, std::uint32_t queued);
    // With others waiting for the test to end: gives up on a reply under way past
    // kReplyTimeLimit and asks its logger again, once a test; true while a logger so asked still
    // waits for its answer in time, or is given its time.
    bool askAgainWhereTornPastTheLimit();

    ConnectionManager& manager_;
    std::map<const AttachedDevice*, Turn> turns_;
    // Loggers whose readings said "not connected", and then those tested again.
    std::vector<AttachedDevice*> inDoubt_;
    std::vector<const AttachedDevice*> testedAgain_;
    // Devices an earlier test of this connection judged.
    std::set<const AttachedDevice*> judgedBefore_;
    // The set of devices changed during this test.
    bool cutShort_ = false;
    // An earlier test of this connection was cut short by a changed set of devices, and the
    // connection was made again.
    bool connectedAgain_ = false;
    // The test under way: 1 for the first.
    int test_ = 1;
    bool askedInPass_ = false;
};

}  // namespace kiv
