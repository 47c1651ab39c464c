#include "connect/DataSources/BatteryTest.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
constexpr int kReadAttempts = 3;
constexpr int kReadPauseMs = 50;
// Questions a logger from which nothing has come is asked, one a pass, before it is only waited
// for: a question garbled on its way may have become a command that takes the next ones as its
// parameters (twelve bytes at most).
constexpr std::size_t kMostUnanswered = 16;

// The readings as the log shows them: each value followed by a blank.
std::string readingsText(const std::vector<std::uint8_t>& readings)
{
    std::ostringstream text;
    for (std::uint8_t reading : readings)
        text << unsigned{reading} << ' ';
    return text.str();
}
}  // namespace

BatteryTest::BatteryTest(ConnectionManager& manager)
    : manager_(manager), connectedAgain_(manager.batteryTestCutShort)
{
    manager_.forEachDevice([this](AttachedDevice& device) {
        device.startOnEmptyLine();
        turns_[&device];
        if (device.batteryTestDone)
            judgedBefore_.insert(&device);
    });
}

void BatteryTest::checkForConnectedDeviceChanges(bool* cancelRequested)
{
    for (auto& [device, turn] : turns_) {
        if (!takesPart(*device))
            continue;
        turn.questions = 0;
        // Questions of the test before still unanswered keep when they went out: a slow logger
        // asked again while its replies were under way owes them, and they are waited for within
        // the command frame's time as any other, not taken for replies beyond it. Those that came
        // whole while the test before waited for others wait unread on the line: they came in
        // their time, and only the replies still to come are waited for.
        forgetAnswered(*device, turn, device->awaitedReplyBytes() > 0 ? queuedBytes(device->getFtdiHandle()) : 0);
        turn.lineFailed = false;
        turn.trialFrom.reset();
        turn.askedAgainPastTheLimit = false;
        turn.wholeDueBy.reset();
    }
    // Waiting beyond what the command frame gives a reply is spent only while nobody else waits
    // for the test: a reply byte lost once, or late every time, must not cost a logger alone its
    // readings, nor hold up the others.
    platform::Clock::duration waitingLeft = kMostWaitForLateReplies;
    for (int passes = 0; passes < kMaxPasses;) {
        if (*cancelRequested)
            break;
        const auto passStart = platform::now();
        askedInPass_ = false;
        // Ask every pending device, then collect what they sent.
        manager_.forEachDevice([this](AttachedDevice& device) {
            if (isPending(device))
                ask(device);
        });
        manager_.forEachDevice([this](AttachedDevice& device) {
            if (isPending(device))
                collect(device);
        });
        manager_.forEachDevice([this](AttachedDevice& device) {
            if (takesPart(device) && device.isFullyConnected() && device.batteryTestReadings.size() != kReadingsWanted)
                purge(device);
        });
        bool allFinished = true;
        manager_.forEachDevice(
            [this, &allFinished](AttachedDevice& device) { allFinished = allFinished && isFinished(device); });

        bool changed = KivConnectUtilities::deviceCountChanged(manager_);
        if (changed) {
            KIVLOG(INFO) << "Number of devices changed during battery test update";
        } else if (const AttachedDevice* gone = firstDeviceThatLostItsLogger(manager_)) {
            // Swapped in the same socket: the count stays, and the handle of the logger that went fails.
            KIVLOG(INFO) << "Device " << gone->ftdiIndex << ": " << gone->getSerialNumber()
                         << " no longer on its port during battery test update";
            changed = true;
        }
        if (changed) {
            *cancelRequested = true;
            cutShort_ = true;
            if (allFinished)
                return;
            break;
        }
        *cancelRequested = false;
        if (allFinished)
            return;
        const Hold hold = holdAfterThePass();
        // A reply within the command frame's time is waited for, whoever waits for the test: each
        // question is waited for at most that long, and a logger is asked a bounded number of times.
        if (hold == Hold::WithinTheTimeLimit)
            continue;
        if (hold == Hold::BeyondTheTimeLimit) {
            const auto passTime = platform::now() - passStart;
            const bool othersWait = someoneWaitsForTheEnd();
            if (!othersWait && passTime <= waitingLeft) {
                waitingLeft -= passTime;
                continue;
            }
            // A reply torn once costs its logger a question asked again and the guard of its
            // answer, not its readings.
            if (othersWait && askAgainWhereTornPastTheLimit())
                continue;
            // The test ends with the readings the late loggers have. What a logger still owes is
            // its own line's business: it waits for it in its own download, and not at the
            // expense of the others that waited for this test.
            manager_.forEachDevice([this, othersWait](AttachedDevice& device) {
                if (!isPending(device))
                    return;
                turns_[&device].lineFailed = true;
                device.lineLeftToItself = device.lineLeftToItself || othersWait;
            });
            break;
        }
        ++passes;
    }
    manager_.forEachDevice([this](AttachedDevice& device) { judgeNoReadingOnTrial(device); });
    logDevicesWithNotEnoughReadings();
}

BatteryTest::Hold BatteryTest::holdAfterThePass()
{
    bool within = false;
    bool asks = askedInPass_;
    bool beyond = false;
    manager_.forEachDevice([&](AttachedDevice& device) {
        if (!isPending(device))
            return;
        if (waitsWithinTheTimeLimit(device) || awaitsConfirmation(device))
            within = true;
        else if (hasWholeRepliesToRead(device))
            asks = true;
        else if (turns_[&device].held || device.awaitedReplyBytes() > 0)
            beyond = true;
        else
            asks = true;
    });
    // A slow logger's wait does not cost it the passes in which the others are asked.
    if (within)
        return Hold::WithinTheTimeLimit;
    if (asks)
        return Hold::Asked;
    return beyond ? Hold::BeyondTheTimeLimit : Hold::Nobody;
}

bool BatteryTest::waitsWithinTheTimeLimit(AttachedDevice& device)
{
    Turn& turn = turns_[&device];
    forgetAnswered(device, turn);
    if (turn.unansweredSince.empty() || turn.held || device.repliesMayBeShifted())
        return false;
    if (platform::now() - turn.unansweredSince.front() < kReplyTimeLimit)
        return true;
    turn.lineFailed = true;
    return false;
}

void BatteryTest::forgetAnswered(const AttachedDevice& device, Turn& turn, std::uint32_t come)
{
    // A reply under way counts as one not answered.
    const std::uint32_t awaitedBytes = device.awaitedReplyBytes();
    const std::uint32_t toCome = awaitedBytes - std::min(awaitedBytes, come);
    const std::size_t awaited = (toCome + CR_ReadBattery::kReplyBytes - 1) / CR_ReadBattery::kReplyBytes;
    while (turn.unansweredSince.size() > awaited)
        turn.unansweredSince.pop_front();
}

bool BatteryTest::hasWholeRepliesToRead(AttachedDevice& device)
{
    const Turn& turn = turns_[&device];
    if (!turn.unansweredSince.empty() || turn.held || device.awaitedReplyBytes() < CR_ReadBattery::kReplyBytes
        || device.repliesMayBeShifted())
        return false;
    const std::uint32_t queued = queuedBytes(device.getFtdiHandle());
    return queued >= CR_ReadBattery::kReplyBytes && isUnderWay(device, queued);
}

bool BatteryTest::askAgainWhereTornPastTheLimit()
{
    bool waits = false;
    manager_.forEachDevice([&](AttachedDevice& device) {
        if (!isPending(device))
            return;
        Turn& turn = turns_[&device];
        if (turn.givenItsTime || (turn.wholeDueBy && platform::now() < *turn.wholeDueBy)) {
            waits = true;
            return;
        }
        // Only a reply whose head came and whose end did not: one from which nothing came has
        // been asked again already, and one asked again past the limit was not answered in time.
        const std::uint32_t queued = queuedBytes(device.getFtdiHandle());
        const std::optional<platform::Clock::time_point> headSeen = device.replyHeadSeenAt();
        if (turn.askedAgainPastTheLimit || turn.held || turn.unansweredSince.empty() || !headSeen
            || !isUnderWay(device, queued))
            return;
        KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": a battery reply came in part and its end not in "
                     << kReplyTimeLimit.count() << " s; it is asked again";
        turn.askedAgainPastTheLimit = true;
        turn.headTook = *headSeen - turn.unansweredSince.front();
        giveUpTheReplyUnderWay(device, turn, queued);
        waits = true;
    });
    return waits;
}

bool BatteryTest::someoneWaitsForTheEnd()
{
    // Loggers late themselves are not held up by each other. Nor is anyone in the test after the
    // connection was made again: every logger there has lost the connection made again already,
    // and the test is for those the test before left unread or to be tested again. It waits for
    // their lines as a test of their own would: what they owed when that test was cut short may
    // never come, and their replies stay in doubt for a while behind it.
    if (connectedAgain_)
        return false;
    bool waits = false;
    manager_.forEachDevice([&](AttachedDevice& device) {
        waits = waits || (device.isFullyConnected() && !isPending(device) && !turns_[&device].lineFailed);
    });
    return waits;
}

void BatteryTest::ask(AttachedDevice& device)
{
    Turn& turn = turns_[&device];
    // A held reading is watched for what comes behind it, not asked past.
    if (turn.held) {
        turn.waiting = true;
        return;
    }
    std::uint32_t queued = queuedBytes(device.getFtdiHandle());
    withdrawReadingsOnTrial(device, turn, queued);
    if (!readingsStayOnTrial(device))
        turn.trialFrom.reset();
    queued = giveUpWhatIsLate(device, queued);
    // A logger whose bytes were given up on is asked once at a time: which reply a byte belongs
    // to is no longer known, and a reply under way is what proves them lost or not. One from
    // which nothing has come is asked again (its question may have been lost, or garbled into
    // another command), up to kMostUnanswered questions; a logger is asked kMaxPasses times for
    // readings, and kMostUnanswered times more, as it may take that many to get a reply at all.
    forgetAnswered(device, turn);
    confirmReadingsOnTrial(device, turn, queued);
    // A logger whose readings stay on trial is asked for no more than it wants, so that its line
    // falls quiet behind the last of them.
    const bool asksEnough = waitsInTrial(device)
        && device.batteryTestReadings.size() + turn.unansweredSince.size() >= kReadingsWanted;
    turn.waiting = asksEnough || isTorn(device) || isUnderWay(device, queued)
        || (device.repliesMayBeShifted() && device.awaitedReplyBytes() > 0)
        || turn.unansweredSince.size() >= kMostUnanswered
        || turn.questions >= kMaxPasses + static_cast<int>(kMostUnanswered);
    if (turn.waiting)
        return;
    std::uint8_t command = CR_ReadBattery::kCommand;
    std::uint32_t written = 0;
    turn.asked = true;
    ++turn.questions;
    if (FT_Write(device.getFtdiHandle(), &command, 1, &written) != FT_OK || written != 1)
        return;
    device.expectReplyBytes(CR_ReadBattery::kReplyBytes);
    turn.unansweredSince.push_back(platform::now());
    askedInPass_ = true;
    if (turn.askedAgainPastTheLimit && !turn.wholeDueBy)
        turn.wholeDueBy = platform::now() + turn.headTook + kEarlyReplySlack;
}

void BatteryTest::collect(AttachedDevice& device)
{
    Turn& turn = turns_[&device];
    if (turn.held) {
        settleHeldReading(device, turn);
        sleepMs(kReadPauseMs);
        return;
    }
    // Bytes that come to a logger whose readings wait on trial with nothing owed are beyond its
    // replies: they are left on the line for its next turn to withdraw those readings.
    if (isTorn(device) || (waitsInTrial(device) && device.awaitedReplyBytes() == 0)) {
        // Not asked in this pass: it takes its turn on the line all the same.
        sleepMs(kReadPauseMs);
        return;
    }
    // A reply under way since an earlier pass is looked for once a pass: a slow logger's wait
    // does not slow the others' passes.
    const int attempts = turn.waiting ? 1 : kReadAttempts;
    // A logger answers in order: the oldest question not answered is the one a reply answers.
    const bool answersAQuestion = !turn.unansweredSince.empty();
    const platform::Clock::time_point askedAt =
        answersAQuestion ? turn.unansweredSince.front() : platform::Clock::time_point{};
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::array<std::uint8_t, CR_ReadBattery::kReplyBytes> reply{};
        const bool whole = device.readReply(reply.data(), CR_ReadBattery::kReplyBytes) == CR_ReadBattery::kReplyBytes;
        sleepMs(kReadPauseMs);
        if (!whole)
            continue;
        // A reply counts only when the line stays quiet behind it: a byte after it means the
        // two bytes read were the end of one reply and the head of the next.
        if (queuedBytes(device.getFtdiHandle()) != 0)
            return;
        const std::uint8_t reading = reply[CR_ReadBattery::kReadingOffset];
        if (reading >= CR_ReadBattery::kFirstInvalidReading)
            continue;
        // Bytes given up on may have come ahead of this reply: it is taken once the line has
        // stayed quiet long enough behind it for its own last byte to have come.
        if (device.repliesMayBeShifted()) {
            // The end of the reply given up on came by now, if this is it.
            if (const auto headAfter = std::exchange(turn.givenUpHeadAfter, std::nullopt))
                turn.mostEndAfterAHead = std::max(turn.mostEndAfterAHead, platform::now() - *headAfter);
            turn.held = reading;
            turn.givenItsTime = turn.wholeDueBy && platform::now() <= *turn.wholeDueBy;
            turn.heldUntil = platform::now() + doubtGuard(turn);
            return;
        }
        if (answersAQuestion && device.mostReplyEndLag() > kEarlyReplySlack) {
            // A logger seen to end its replies late, whose reply came whole sooner than its replies
            // do (its own so far in the test, or how late its replies were seen to end): a stale
            // byte like a reply's last may have ended it, or it is the end of one reply and the
            // head of the next. It is taken once the line has stayed quiet for as long as its own
            // end would take.
            const platform::Clock::duration cameWholeAfter = platform::now() - askedAt;
            const platform::Clock::duration due = turn.soonestWhole ? *turn.soonestWhole : device.mostReplyEndLag();
            if (cameWholeAfter + kEarlyReplySlack < due) {
                turn.held = reading;
                turn.heldUntil = askedAt + due + kEarlyReplySlack;
                turn.heldCameWholeAfter = cameWholeAfter;
                return;
            }
            turn.soonestWhole = std::min(turn.soonestWhole.value_or(cameWholeAfter), cameWholeAfter);
        }
        // Replies asked for beyond the readings wanted are read, not kept.
        if (device.batteryTestReadings.size() < kReadingsWanted) {
            if (!turn.trialFrom)
                turn.trialFrom = device.batteryTestReadings.size();
            device.batteryTestReadings.push_back(reading);
        }
        return;
    }
}

void BatteryTest::confirmReadingsOnTrial(AttachedDevice& device, Turn& turn, std::uint32_t queued)
{
    // Quiet behind its last reply for longer than any end of it could take, with nothing owed and
    // nothing given up on that may still come, its line is in step: no reply of it was made whole
    // by a stray byte.
    if (turn.trialFrom && queued == 0 && device.awaitedReplyBytes() == 0 && !device.repliesMayBeShifted()
        && platform::now() - device.owedSince() >= quietToConfirm(device))
        turn.trialFrom.reset();
}

void BatteryTest::judgeNoReadingOnTrial(AttachedDevice& device)
{
    Turn& turn = turns_[&device];
    if (!takesPart(device) || !waitsInTrial(device))
        return;
    const std::uint32_t queued = queuedBytes(device.getFtdiHandle());
    withdrawReadingsOnTrial(device, turn, queued);
    confirmReadingsOnTrial(device, turn, queued);
    if (!turn.trialFrom)
        return;
    KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": the test ended before its line was seen in step behind "
                 << dropReadingsOnTrial(device, turn) << " readings; they are not judged";
}

std::size_t BatteryTest::dropReadingsOnTrial(AttachedDevice& device, Turn& turn)
{
    std::vector<std::uint8_t>& readings = device.batteryTestReadings;
    const std::size_t from = std::min(*std::exchange(turn.trialFrom, std::nullopt), readings.size());
    const std::size_t dropped = readings.size() - from;
    readings.resize(from);
    return dropped;
}

void BatteryTest::withdrawReadingsOnTrial(AttachedDevice& device, Turn& turn, std::uint32_t queued)
{
    // Bytes beyond the replies asked for came behind the readings on trial: from the reply a stray
    // byte made whole early on, each was the end of one reply and the head of the next, whose own
    // end came late. Which reply that was cannot be told.
    if (!turn.trialFrom || queued <= device.awaitedReplyBytes())
        return;
    const std::size_t dropped = dropReadingsOnTrial(device, turn);
    if (dropped > 1)
        KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": a byte beyond its replies came behind " << dropped
                     << " readings; they are read again";
}

void BatteryTest::settleHeldReading(AttachedDevice& device, Turn& turn)
{
    const std::uint32_t queued = queuedBytes(device.getFtdiHandle());
    if (queued != 0) {
        // The held reading was the late end of a reply given up on and the head of the next:
        // the rest of that one has come behind it.
        turn.held.reset();
        turn.givenItsTime = false;
        giveUpWhatIsLate(device, queued);
        // Read whole before its own end came, that reply may still send its last byte.
        if (turn.heldCameWholeAfter.has_value())
            device.bytesMayStillCome(1);
        turn.heldCameWholeAfter.reset();
        return;
    }
    if (platform::now() < turn.heldUntil)
        return;
    if (device.batteryTestReadings.size() < kReadingsWanted)
        device.batteryTestReadings.push_back(*turn.held);
    turn.held.reset();
    turn.givenItsTime = false;
    // Its replies may come that soon.
    if (const auto cameWholeAfter = std::exchange(turn.heldCameWholeAfter, std::nullopt))
        turn.soonestWhole = std::min(turn.soonestWhole.value_or(*cameWholeAfter), *cameWholeAfter);
    device.replyProvesGivenUpBytesLost();
}

void BatteryTest::evaluateAll()
{
    manager_.forEachDevice([this](AttachedDevice& device) { evaluate(device, test_); });
}

void BatteryTest::testAgainWhereNotConnected(bool* cancelRequested)
{
    while (!inDoubt_.empty()) {
        // A changed set of devices starts the connection again: nothing is tested again in this
        // test, but in the test that follows the connection.
        if (*cancelRequested) {
            for (AttachedDevice* device : std::exchange(inDoubt_, {}))
                leaveToTheNextTest(*device, device->batteryTestReadings);
            return;
        }
        ++test_;
        testedAgain_.assign(inDoubt_.begin(), inDoubt_.end());
        std::map<const AttachedDevice*, std::vector<std::uint8_t>> judgedBefore;
        for (AttachedDevice* device : inDoubt_) {
            judgedBefore[device] = std::exchange(device->batteryTestReadings, {});
            device->batteryTestDone = false;
        }
        checkForConnectedDeviceChanges(cancelRequested);
        for (AttachedDevice* device : std::exchange(inDoubt_, {})) {
            // A test made again that a changed set of devices cut short before it could judge
            // leaves the readings of the test before it.
            if (*cancelRequested && device->batteryTestReadings.size() < kReadingsToJudge) {
                leaveToTheNextTest(*device, judgedBefore[device]);
                continue;
            }
            // One that its line left with too few readings to judge says nothing against the
            // verdict before it: that verdict stands, and is never turned into none.
            if (device->batteryTestReadings.size() < kReadingsToJudge) {
                keepTheVerdictBefore(*device, judgedBefore[device]);
                continue;
            }
            evaluate(*device, test_);
        }
    }
}

void BatteryTest::leaveToTheNextTest(AttachedDevice& device, std::vector<std::uint8_t> readings)
{
    const bool verdict = judge(readings);
    logFailedBatteryValues(verdict, readings);
    KIVLOG(INFO) << "Device " << device.getSerialNumber()
                 << ": the set of devices changed before its battery was tested again; it is tested again as the "
                    "loggers are connected again";
    device.batteryTestReadings = std::move(readings);
    device.batteryConnected = verdict;
    device.batteryTestDone = false;
}

void BatteryTest::keepTheVerdictBefore(AttachedDevice& device, std::vector<std::uint8_t> readings)
{
    KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": its battery tested again gave "
                 << device.batteryTestReadings.size() << " readings, too few to judge; the verdict before stands";
    // A "not connected" that a few garbled readings could make (one alone among them) is what the
    // test made again was to see; left with too few readings to tell, the battery counts as
    // connected, as with too few readings to judge.
    const bool verdict = judge(readings) || fewReadingsDecide(readings, kMostReadingsGarbledOnASecondTest);
    logFailedBatteryValues(verdict, readings);
    device.batteryTestReadings = std::move(readings);
    if (!verdict)
        device.batteryUnread = false;
    device.batteryConnected = verdict;
    device.batteryTestDone = true;
}

void BatteryTest::evaluate(AttachedDevice& device, int test)
{
    // A battery judged by an earlier test of this connection (one that saw the set of devices
    // change, after which the connection is made again) keeps its verdict: it is not asked again,
    // and no readings are no verdict.
    if (judgedBefore_.contains(&device))
        return;
    std::vector<std::uint8_t>& readings = device.batteryTestReadings;
    if (readings.size() < kReadingsToJudge) {
        // Too few to judge: the battery counts as connected. But where the line failed the time
        // the test gives a reply, nothing says the battery is at fault: the line failed it. The
        // logger is not set up on a battery nobody has read, and the user is asked to try again.
        const auto turn = turns_.find(&device);
        if (turn != turns_.end() && turn->second.asked && turn->second.lineFailed) {
            if (readings.empty())
                KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                                << ": no whole battery reading; the logger is not set up, please try again";
            else
                KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": only " << readings.size()
                                << " whole battery readings; the logger is not set up, please try again";
            device.batteryUnread = true;
        }
        device.batteryConnected = true;
        device.batteryTestDone = true;
        // A test that a changed set of devices cut short leaves a battery nobody could read to
        // the test of the connection made again.
        if (cutShort_ && device.batteryUnread && device.isFullyConnected()) {
            KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": the battery test ended after "
                         << readings.size() << " readings; it is tested again as the loggers are connected again";
            device.batteryTestDone = false;
        }
        return;
    }
    const bool verdict = judge(readings);
    // The line has no checksum: garbled readings look like a battery that wanders, and one
    // garbled high reading alone can say "not connected". A battery that is not connected fails
    // the next test as well, and the next; one whose "not connected" a few garbled readings of a
    // later test could have made is tested once more, up to kMostTests tests.
    const bool testAgain = test == 1 || fewReadingsDecide(readings, kMostReadingsGarbledOnASecondTest);
    if (!verdict && testAgain && test < kMostTests) {
        KIVLOG(INFO) << "Device " << device.getSerialNumber()
                     << (oneReadingDecides(readings) ? ": one reading alone says" : ": its readings say")
                     << " the battery is not connected; tested again. Readings: " << readingsText(readings);
        inDoubt_.push_back(&device);
        device.batteryConnected = false;
        device.batteryTestDone = true;
        return;
    }
    logFailedBatteryValues(verdict, readings);
    // The connection takes a voltage only from replies in a row that agree: a battery that is not
    // connected wanders from reading to reading, and one that reads close to 210 answers 210 or
    // more now and then, which is no reading. Neither gives the connection two alike. A whole test
    // has said what the battery is, and the logger is set up on that verdict rather than tried
    // again for ever.
    device.batteryUnread = false;
    device.batteryConnected = verdict;
    device.batteryTestDone = true;
}

bool BatteryTest::takesPart(const AttachedDevice& device) const
{
    return testedAgain_.empty() || std::ranges::find(testedAgain_, &device) != testedAgain_.end();
}

void BatteryTest::logDevicesWithNotEnoughReadings()
{
    manager_.forEachDevice([this](AttachedDevice& device) {
        if (takesPart(device) && device.isFullyConnected() && device.batteryTestReadings.size() != kReadingsWanted)
            KIVLOG(WARNING) << device.getSerialNumber() << " only " << device.batteryTestReadings.size()
                            << " readings";
    });
}

void BatteryTest::logFailedBatteryValues(bool verdict, const std::vector<std::uint8_t>& readings)
{
    const std::string line = "BT: " + readingsText(readings);
    if (verdict)
        KIVLOG(INFO) << line;
    else
        KIVLOG(WARNING) << line;
}

bool BatteryTest::judge(const std::vector<std::uint8_t>& readings)
{
    const std::size_t n = readings.size();
    if (n < kReadingsToJudge)
        return true;
    // The last reading does not take part; the mean still divides by the full count, that of a full
    // test where the line cut this one short.
    return connectedOn({readings.begin(), readings.end() - 1}, std::max(n, kReadingsWanted));
}

bool BatteryTest::oneReadingDecides(const std::vector<std::uint8_t>& readings)
{
    return fewReadingsDecide(readings, 1);
}

bool BatteryTest::fewReadingsDecide(const std::vector<std::uint8_t>& readings, std::size_t most)
{
    if (judge(readings))
        return false;
    std::vector<std::uint8_t> judged(readings.begin(), readings.end() - 1);
    std::sort(judged.begin(), judged.end());
    const std::size_t count = std::max(readings.size(), kReadingsWanted);
    // `most` is told of a full test: on one the line cut short it is as large a share of the
    // readings, no more, since the few left beside as many would fit in a band that a battery which
    // is not connected sweeps.
    if (judged.size() < kReadingsWanted - 1)
        most = std::max<std::size_t>(std::min<std::size_t>(most, 1), most * judged.size() / (kReadingsWanted - 1));
    // Connected on its mean once readings as far above the others as a garbled low one is below
    // them are left out: a battery that wanders has its highest readings too, and without them
    // any battery's mean would be lower.
    const unsigned middle = judged[judged.size() / 2];
    for (std::size_t left = 1; left <= std::min(most, judged.size() - 1); ++left) {
        if (unsigned{judged[judged.size() - left]} <= middle + kFarBelowTheOthers)
            break;
        if (connectedOn({judged.begin(), judged.end() - static_cast<std::ptrdiff_t>(left)}, count - left))
            return true;
    }
    // Connected on its spread: a steady band that holds all but `most` of the readings, and one
    // more below it (the spread is taken from the second-smallest).
    for (std::size_t low = 0; low < judged.size(); ++low) {
        const auto end = std::upper_bound(judged.begin(), judged.end(),
                                          static_cast<std::uint8_t>(std::min(255u, judged[low] + kMostSteadySpread)));
        const std::size_t outside = judged.size() - static_cast<std::size_t>(end - judged.begin()) + low;
        if (outside <= most + (low > 0 ? 1 : 0))
            return true;
    }
    return false;
}

bool BatteryTest::connectedOn(std::vector<std::uint8_t> judged, std::size_t count)
{
    std::sort(judged.begin(), judged.end());
    // A reading far below the middle of the others is none of this battery's (a battery that is
    // not connected wanders, but not that far): a garbled one would pull the mean down to that of
    // a loaded battery. Such are left out of the mean, as long as they are fewer than the others.
    std::size_t garbledLow = 0;
    if (!judged.empty()) {
        const unsigned middle = judged[judged.size() / 2];
        while (garbledLow < judged.size() / 2 && unsigned{judged[garbledLow]} + kFarBelowTheOthers < middle)
            ++garbledLow;
    }
    // Readings left out, and those a test the line cut short lacks, count as high as the highest
    // kept: a battery that is not connected sweeps a wide band, and a mean that divides by readings
    // it never gave comes down to a loaded battery's. A loaded one reads no higher than its highest.
    const std::size_t kept = judged.size() - garbledLow;
    const std::size_t lacking = count - 1 > kept ? count - 1 - kept : 0;
    const unsigned sum = std::accumulate(judged.begin() + static_cast<std::ptrdiff_t>(garbledLow), judged.end(), 0u)
        + static_cast<unsigned>(lacking) * (judged.empty() ? 0u : unsigned{judged.back()});
    const unsigned mean = sum / static_cast<unsigned>(kept + lacking + 1);
    if (mean <= kHighestLoadedMean)
        return true;
    // One low outlier does not count: the spread is taken from the second-smallest value.
    const unsigned spread = unsigned{judged.back()} - unsigned{judged[1]};
    return spread <= kMostSteadySpread;
}

bool BatteryTest::isPending(AttachedDevice& device) const
{
    const auto turn = turns_.find(&device);
    if (!device.isFullyConnected() || device.batteryTestDone
        || (device.batteryTestReadings.size() == kReadingsWanted && !waitsInTrial(device)))
        return false;
    // Readings on trial are watched until they are confirmed or withdrawn, however often it was asked.
    if (waitsInTrial(device))
        return true;
    // A logger asked as often as the test asks one is pending only for what it still owes.
    return turn == turns_.end() || turn->second.questions < kMaxPasses + static_cast<int>(kMostUnanswered)
        || turn->second.held || device.awaitedReplyBytes() > 0;
}

bool BatteryTest::isFinished(AttachedDevice& device) const
{
    if (device.batteryTestDone)
        return true;
    return device.isFullyConnected() && device.batteryTestReadings.size() == kReadingsWanted && !waitsInTrial(device);
}

bool BatteryTest::waitsInTrial(const AttachedDevice& device) const
{
    const auto turn = turns_.find(&device);
    return turn != turns_.end() && turn->second.trialFrom && readingsStayOnTrial(device);
}

bool BatteryTest::readingsStayOnTrial(const AttachedDevice& device)
{
    return device.mostReplyEndLag() > kStaysOnTrialBeyond;
}

platform::Clock::duration BatteryTest::quietToConfirm(const AttachedDevice& device)
{
    return std::min<platform::Clock::duration>(device.mostReplyEndLag(), kReplyTimeLimit) + kEarlyReplySlack;
}

platform::Clock::duration BatteryTest::doubtGuard(const Turn& turn)
{
    // Bytes given up on are taken as lost at the latest kGivenUpBytesLostAfter after they were
    // asked for; a guard longer than that would wait for nothing.
    const platform::Clock::duration seen =
        std::min<platform::Clock::duration>(turn.mostEndAfterAHead, AttachedDevice::kGivenUpBytesLostAfter);
    const platform::Clock::duration least = turn.givenItsTime ? kDoubtGuardPastTheLimit : kDoubtGuard;
    return std::max<platform::Clock::duration>(least, seen + kEarlyReplySlack);
}

bool BatteryTest::awaitsConfirmation(const AttachedDevice& device) const
{
    const auto turn = turns_.find(&device);
    return waitsInTrial(device) && !turn->second.held
        && device.batteryTestReadings.size() == kReadingsWanted && device.awaitedReplyBytes() == 0
        && platform::now() - device.owedSince() < quietToConfirm(device);
}

void BatteryTest::purge(AttachedDevice& device)
{
    // Reply bytes asked for stay until they are read: dropping a head would tear its reply, and
    // a held reading is watched for what comes behind it.
    Turn& turn = turns_[&device];
    const std::uint32_t queued = queuedBytes(device.getFtdiHandle());
    withdrawReadingsOnTrial(device, turn, queued);
    // Nothing seen is nothing to drop: what comes meanwhile may be the reply asked for.
    if (queued == 0 || isUnderWay(device, queued) || turn.held)
        return;
    // Bytes beyond those asked for: which of them were no reply cannot be told, and the end of a
    // reply they made look whole may still come.
    const std::uint32_t awaited = device.awaitedReplyBytes();
    device.dropWaiting();
    if (queued > awaited) {
        device.bytesMayStillCome(std::max<std::uint32_t>(awaited, 1));
        turn.wholeDueBy.reset();
    }
}

bool BatteryTest::isTorn(const AttachedDevice& device)
{
    return device.awaitedReplyBytes() % CR_ReadBattery::kReplyBytes != 0;
}

bool BatteryTest::isUnderWay(const AttachedDevice& device, std::uint32_t queued)
{
    return queued > 0 && queued <= device.awaitedReplyBytes();
}

std::uint32_t BatteryTest::giveUpWhatIsLate(AttachedDevice& device, std::uint32_t queued)
{
    const bool late = device.awaitedReplyBytes() > 0 && platform::now() - device.owedSince() >= kReplyTimeOut;
    // Asked now, the logger's reply would be read behind bytes beyond those asked for.
    const bool beyond = queued > device.awaitedReplyBytes();
    if (!late && !beyond)
        return queued;
    Turn& turn = turns_[&device];
    const std::uint32_t awaited = device.awaitedReplyBytes();
    if (late)
        turn.lineFailed = true;
    // What was given up on now may be later than a reply torn past the time limit.
    turn.wholeDueBy.reset();
    giveUpTheReplyUnderWay(device, turn, late ? queued : 0);
    // Which of the bytes dropped were beyond those asked for cannot be told: the replies asked
    // for may still come behind them, and so may the end of one that bytes on the line made
    // look whole.
    if (beyond)
        device.bytesMayStillCome(std::max<std::uint32_t>(awaited, 1));
    return 0;
}

void BatteryTest::giveUpTheReplyUnderWay(AttachedDevice& device, Turn& turn, std::uint32_t queued)
{
    if (queued > 0) {
        // Bytes that came behind a head given up on before anything was read whole end that
        // reply, or come later still: they show how late an end may come as well as a reply read.
        if (turn.givenUpHeadAfter)
            turn.mostEndAfterAHead = std::max(turn.mostEndAfterAHead, platform::now() - *turn.givenUpHeadAfter);
        // The head of the reply given up on is on the line: it came after the line was last seen
        // empty, and after the oldest question not answered (a logger answers in order).
        turn.givenUpHeadAfter = turn.unansweredSince.empty()
                                  ? device.lineSeenEmptyAt()
                                  : std::max(device.lineSeenEmptyAt(), turn.unansweredSince.front());
    }
    // The head of a reply that never ended is no reading, nor the start of the next; what is
    // left of it may still come, as a stray.
    device.dropWaiting();
    device.giveUpOwedReplies();
}

}  // namespace kiv
