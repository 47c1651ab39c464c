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
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
constexpr int kReadAttempts = 3;
constexpr int kReadPauseMs = 50;

// The readings as the log shows them: each value followed by a blank.
std::string readingsText(const std::vector<std::uint8_t>& readings)
{
    std::ostringstream text;
    for (std::uint8_t reading : readings)
        text << unsigned{reading} << ' ';
    return text.str();
}
}  // namespace

BatteryTest::BatteryTest(ConnectionManager& manager) : manager_(manager)
{
    manager_.forEachDevice([this](AttachedDevice& device) {
        device.startOnEmptyLine();
        Line& line = lines_[&device];
        line.owed = device.owedReplyBytes();
        line.heard = device.owedSince();
    });
}

void BatteryTest::checkForConnectedDeviceChanges(bool* cancelRequested)
{
    bool allFinished = false;
    // Passes in which no logger could be asked, only waited for, are not counted while the test
    // has waiting time left: a reply byte lost once, or late every time, must not cost a logger
    // its readings.
    platform::Clock::duration waitingLeft = kMostWaitForLateReplies;
    for (int passes = 0; passes < kMaxPasses;) {
        if (*cancelRequested)
            break;
        const auto passStart = platform::now();
        askedInPass_ = false;
        waitedInPass_ = false;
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
        allFinished = true;
        manager_.forEachDevice([&allFinished](AttachedDevice& device) { allFinished = allFinished && isFinished(device); });

        std::uint32_t ftdiDevices = 0;
        if (FT_ListDevices(&ftdiDevices, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
            ftdiDevices = 0;
        if (static_cast<int>(ftdiDevices) != manager_.getNumDevices()) {
            KIVLOG(INFO) << "Number of devices changed during battery test update";
            *cancelRequested = true;
            if (allFinished)
                return;
            break;
        }
        *cancelRequested = false;
        if (allFinished) {
            handOverOwedBytes();
            return;
        }
        const auto passTime = platform::now() - passStart;
        if (waitedInPass_ && !askedInPass_ && passTime <= waitingLeft)
            waitingLeft -= passTime;
        else
            ++passes;
    }
    handOverOwedBytes();
    logDevicesWithNotEnoughReadings();
}

void BatteryTest::ask(AttachedDevice& device)
{
    Line& line = lines_[&device];
    forgiveLostBytes(device, line);
    dropStrayBytes(device, line);
    line.waiting = isTorn(line) || isUnderWay(device, line);
    if (line.waiting)
        return;
    std::uint8_t command = CR_ReadBattery::kCommand;
    std::uint32_t written = 0;
    line.asked = true;
    if (FT_Write(device.getFtdiHandle(), &command, 1, &written) != FT_OK || written != 1)
        return;
    line.owed += CR_ReadBattery::kReplyBytes;
    line.heard = platform::now();
    askedInPass_ = true;
}

void BatteryTest::collect(AttachedDevice& device)
{
    Line& line = lines_[&device];
    if (line.waiting)
        waitedInPass_ = true;
    if (isTorn(line)) {
        // Not asked in this pass: it takes its turn on the line all the same.
        sleepMs(kReadPauseMs);
        return;
    }
    // A reply under way since an earlier pass is looked for as one asked in this pass.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::optional<std::uint8_t> reading = readOneValue(device, line);
        sleepMs(kReadPauseMs);
        if (!reading)
            continue;
        // A reply counts only when the line stays quiet behind it: a byte after it means the
        // two bytes read were the end of one reply and the head of the next.
        if (queuedBytes(device.getFtdiHandle()) != 0)
            return;
        if (*reading >= CR_ReadBattery::kFirstInvalidReading)
            continue;
        device.batteryTestReadings.push_back(*reading);
        return;
    }
}

void BatteryTest::evaluateAll()
{
    manager_.forEachDevice([this](AttachedDevice& device) { evaluate(device); });
}

void BatteryTest::testAgainWhereOneReadingDecided(bool* cancelRequested)
{
    // A changed set of devices starts the connection again: there is nothing to test again.
    if (inDoubt_.empty() || *cancelRequested)
        return;
    testedAgain_.assign(inDoubt_.begin(), inDoubt_.end());
    for (AttachedDevice* device : inDoubt_) {
        device->batteryTestReadings.clear();
        device->batteryTestDone = false;
    }
    checkForConnectedDeviceChanges(cancelRequested);
    const std::vector<AttachedDevice*> again = std::exchange(inDoubt_, {});
    for (AttachedDevice* device : again)
        evaluate(*device);
}

void BatteryTest::evaluate(AttachedDevice& device)
{
    std::vector<std::uint8_t>& readings = device.batteryTestReadings;
    const auto line = lines_.find(&device);
    if (readings.empty() && line != lines_.end() && line->second.asked) {
        // Nothing says the battery is at fault: the line failed it. The logger is not set up
        // on a battery nobody has read, and the user is asked to try again.
        KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                        << ": no whole battery reading; the logger is not set up, please try again";
        device.batteryUnread = true;
        device.batteryConnected = true;
        device.batteryTestDone = true;
        return;
    }
    if (readings.size() < kReadingsToJudge) {
        device.batteryConnected = true;
        device.batteryTestDone = true;
        return;
    }
    const bool verdict = judge(readings);
    if (!verdict && testedAgain_.empty() && oneReadingDecides(readings)) {
        // A battery that is not connected fails a second test as well.
        KIVLOG(INFO) << "Device " << device.getSerialNumber()
                     << ": one reading alone says the battery is not connected; tested again. Readings: "
                     << readingsText(readings);
        inDoubt_.push_back(&device);
        device.batteryConnected = false;
        device.batteryTestDone = true;
        return;
    }
    logFailedBatteryValues(verdict, readings);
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
    // The last reading does not take part; the mean still divides by the full count.
    return connectedOn({readings.begin(), readings.end() - 1}, n);
}

bool BatteryTest::oneReadingDecides(const std::vector<std::uint8_t>& readings)
{
    if (judge(readings))
        return false;
    const std::vector<std::uint8_t> judged(readings.begin(), readings.end() - 1);
    for (std::size_t left = 0; left < judged.size(); ++left) {
        std::vector<std::uint8_t> others = judged;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(left));
        if (connectedOn(std::move(others), readings.size() - 1))
            return true;
    }
    return false;
}

bool BatteryTest::connectedOn(std::vector<std::uint8_t> judged, std::size_t count)
{
    const unsigned sum = std::accumulate(judged.begin(), judged.end(), 0u);
    const unsigned mean = sum / static_cast<unsigned>(count);
    if (mean <= kHighestLoadedMean)
        return true;
    // One low outlier does not count: the spread is taken from the second-smallest value.
    std::sort(judged.begin(), judged.end());
    const unsigned spread = unsigned{judged.back()} - unsigned{judged[1]};
    return spread <= kMostSteadySpread;
}

bool BatteryTest::isPending(AttachedDevice& device)
{
    return device.isFullyConnected() && !device.batteryTestDone
        && device.batteryTestReadings.size() != kReadingsWanted;
}

bool BatteryTest::isFinished(AttachedDevice& device)
{
    return device.batteryTestDone
        || (device.isFullyConnected() && device.batteryTestReadings.size() == kReadingsWanted);
}

std::optional<std::uint8_t> BatteryTest::readOneValue(AttachedDevice& device, Line& line)
{
    std::array<std::uint8_t, CR_ReadBattery::kReplyBytes> reply{};
    if (readQueuedBytes(device.getFtdiHandle(), reply.data(), CR_ReadBattery::kReplyBytes) != CR_ReadBattery::kReplyBytes)
        return std::nullopt;
    line.owed -= std::min(line.owed, CR_ReadBattery::kReplyBytes);
    line.heard = platform::now();
    return reply[CR_ReadBattery::kReadingOffset];
}

void BatteryTest::purge(AttachedDevice& device)
{
    FT_HANDLE handle = device.getFtdiHandle();
    Line& line = lines_[&device];
    // Reply bytes asked for stay until they are read: dropping a head would tear its reply.
    if (isUnderWay(device, line))
        return;
    // Read off rather than purged, so that every byte dropped is counted against what is owed.
    const std::uint32_t waiting = dropQueuedBytes(handle);
    if (waiting > 0) {
        dropped(line, waiting);
        line.heard = platform::now();
    }
    FT_Purge(handle, FT_PURGE_TX);
}

bool BatteryTest::isTorn(const Line& line)
{
    return line.owed % CR_ReadBattery::kReplyBytes != 0;
}

bool BatteryTest::isUnderWay(AttachedDevice& device, const Line& line)
{
    const std::uint32_t queued = queuedBytes(device.getFtdiHandle());
    return queued > 0 && queued <= line.owed;
}

void BatteryTest::forgiveLostBytes(AttachedDevice& device, Line& line)
{
    if (line.owed == 0 || platform::now() - line.heard < kOwedByteLostAfter)
        return;
    // The head of a reply that never ended is no reading, nor the start of the next.
    dropped(line, dropQueuedBytes(device.getFtdiHandle()));
    line.givenUp += line.owed;
    line.owed = 0;
    line.heard = platform::now();
}

void BatteryTest::dropStrayBytes(AttachedDevice& device, Line& line)
{
    // Asked now, the logger's reply would be read behind them.
    if (queuedBytes(device.getFtdiHandle()) <= line.owed)
        return;
    dropped(line, dropQueuedBytes(device.getFtdiHandle()));
    // What is left of a reply under way that came in part may still come, as a stray.
    line.givenUp += line.owed;
    line.owed = 0;
    line.heard = platform::now();
}

void BatteryTest::dropped(Line& line, std::uint32_t bytes)
{
    // Which reply the bytes belonged to cannot be told; what is still to come is the same.
    const std::uint32_t ofReplies = std::min(line.owed, bytes);
    line.owed -= ofReplies;
    line.givenUp -= std::min(line.givenUp, bytes - ofReplies);
}

void BatteryTest::handOverOwedBytes()
{
    manager_.forEachDevice([this](AttachedDevice& device) {
        const auto found = lines_.find(&device);
        if (found == lines_.end())
            return;
        const Line& line = found->second;
        device.oweReplyBytes(line.owed + line.givenUp, line.heard);
    });
}

}  // namespace kiv
