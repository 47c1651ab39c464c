#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/KivUsbManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/TwinHeaders.h"

namespace kiv {
namespace {

std::vector<std::uint8_t> repeated(std::uint8_t value, std::size_t n)
{
    return std::vector<std::uint8_t>(n, value);
}

// Nineteen readings rising one count at a time from 180, and a last one that takes no part.
std::vector<std::uint8_t> risingReadings()
{
    std::vector<std::uint8_t> rising(20);
    std::iota(rising.begin(), rising.begin() + 19, 180);
    rising[19] = 190;
    return rising;
}

TEST(BatteryTest, Verdicts)
{
    std::vector<std::uint8_t> outlier = repeated(200, 20);
    outlier[3] = 150;
    std::vector<std::uint8_t> lowAndWandering = repeated(140, 20);
    lowAndWandering[0] = 100;
    lowAndWandering[5] = 170;
    // A battery that is not connected wanders across 160-184; two readings garbled far below
    // would bring the mean to 150.
    std::vector<std::uint8_t> twoGarbledLow(20);
    for (std::size_t i = 0; i < twoGarbledLow.size(); ++i)
        twoGarbledLow[i] = static_cast<std::uint8_t>(160 + (i * 7) % 25);
    twoGarbledLow[4] = 0x36;
    twoGarbledLow[11] = 0x1C;
    std::vector<std::uint8_t> lowAndWanderingWide(20);
    for (std::size_t i = 0; i < lowAndWanderingWide.size(); ++i)
        lowAndWanderingWide[i] = static_cast<std::uint8_t>(140 + (i * 7) % 25);
    std::vector<std::uint8_t> lastOneIgnored = repeated(200, 20);
    lastOneIgnored[0] = 150;
    lastOneIgnored[19] = 150;
    const struct {
        const char* what;
        std::vector<std::uint8_t> readings;
        bool connected;
    } cases[] = {
        // Mean 3230 / 20 = 161, spread 0.
        {"steady just above the mean limit", repeated(170, 20), true},
        {"high and wandering", risingReadings(), false},
        {"low mean, whatever the spread", lowAndWandering, true},
        {"one low outlier is not spread", outlier, true},
        {"the last reading takes no part", lastOneIgnored, true},
        {"too few to judge", repeated(205, 14), true},
        {"nothing read", {}, true},
        // Two garbled far below among readings that wander high: no loaded battery.
        {"wandering high, two garbled low", twoGarbledLow, false},
        {"low and wandering", lowAndWanderingWide, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryTest::judge(c.readings), c.connected) << c.what;
}

// Whether the "not connected" of a set of readings stands or falls with one of them: the set
// without that reading would count as connected.
TEST(BatteryTest, OneReadingDecides)
{
    const auto steadyWith = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
        std::vector<std::uint8_t> readings = repeated(190, 20);
        for (const auto& [at, value] : changes)
            readings[at] = value;
        return readings;
    };
    std::vector<std::uint8_t> justTooWide = steadyWith({{2, 196}});
    justTooWide[11] = 195;
    const struct {
        const char* what;
        std::vector<std::uint8_t> readings;
        bool decides;
    } cases[] = {
        {"one high among steady ones, first", steadyWith({{0, 200}}), true},
        {"one high among steady ones, last judged", steadyWith({{18, 208}}), true},
        {"one just outside the spread", steadyWith({{7, 196}}), true},
        {"one high and one low", steadyWith({{3, 208}, {9, 150}}), true},
        {"two low ones", steadyWith({{3, 150}, {9, 150}}), true},
        {"two high ones", steadyWith({{3, 200}, {9, 200}}), false},
        {"two high ones, not alike", steadyWith({{3, 200}, {9, 196}}), false},
        {"high and wandering", risingReadings(), false},
        {"196 and 195: without the 196 the spread is 5", justTooWide, true},
        {"connected: one high in the last place", steadyWith({{19, 208}}), false},
        {"connected: steady", repeated(190, 20), false},
        {"too few to judge", repeated(208, 14), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryTest::oneReadingDecides(c.readings), c.decides) << c.what;
}

// The same with up to two readings left out: what a second test's verdict may rest on before it
// is no verdict.
TEST(BatteryTest, TwoReadingsDecide)
{
    const auto steadyWith = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
        std::vector<std::uint8_t> readings = repeated(190, 20);
        for (const auto& [at, value] : changes)
            readings[at] = value;
        return readings;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> readings;
        bool decide;
    } cases[] = {
        {"two high ones", steadyWith({{3, 200}, {9, 200}}), true},
        {"two low ones", steadyWith({{3, 60}, {9, 90}}), true},
        {"one high, one low", steadyWith({{3, 208}, {9, 20}}), true},
        {"three high ones", steadyWith({{3, 200}, {9, 200}, {12, 201}}), false},
        {"high and wandering", risingReadings(), false},
        {"connected", repeated(190, 20), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryTest::fewReadingsDecide(c.readings, 2), c.decide) << c.what;
}

// A second test made because the first said "not connected": the line may garble several of its
// readings, and a verdict that as many garbled readings would make is tested once more. A battery
// that is not connected sweeps a band far wider than a steady one, and gets its verdict at once.
TEST(BatteryTest, ASecondTestsVerdictIsTestedAgainWhereTheLineCouldHaveMadeIt)
{
    const auto steadyWith = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
        std::vector<std::uint8_t> readings = repeated(191, 20);
        for (const auto& [at, value] : changes)
            readings[at] = value;
        return readings;
    };
    constexpr std::size_t kMost = BatteryTest::kMostReadingsGarbledOnASecondTest;
    const struct {
        const char* what;
        std::vector<std::uint8_t> readings;
        bool decide;
    } cases[] = {
        {"three high ones, two alike", steadyWith({{11, 194 + 13}, {12, 194}, {13, 194 + 13}}), true},
        {"seven garbles high and low",
         steadyWith({{0, 200}, {2, 35}, {4, 207}, {6, 200}, {8, 35}, {10, 207}, {12, 209}}), true},
        {"eight garbles, all high",
         steadyWith({{0, 200}, {2, 207}, {4, 207}, {6, 200}, {8, 209}, {10, 207}, {12, 209}, {14, 203}}), false},
        {"connected", repeated(191, 20), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryTest::fewReadingsDecide(c.readings, kMost), c.decide) << c.what;

    // What a battery that is not connected reads: every value of its band in turn, from wherever
    // the sweep stands when the test begins.
    for (int battery : {172, 190, 203}) {
        for (int wander = 6; wander <= 12 && battery + wander <= 215; ++wander) {
            const int span = 2 * wander + 1;
            for (int from = 0; from < span; ++from) {
                std::vector<std::uint8_t> readings;
                for (int n = 1; n <= 20; ++n)
                    readings.push_back(static_cast<std::uint8_t>(battery + (from + n) * (wander + 1) % span - wander));
                const std::string what = "battery " + std::to_string(battery) + " wander " + std::to_string(wander) +
                    " from " + std::to_string(from);
                EXPECT_FALSE(BatteryTest::judge(readings)) << what;
                EXPECT_FALSE(BatteryTest::fewReadingsDecide(readings, kMost)) << what;
            }
        }
    }
}

// A test the line left short of readings, or whose readings it garbled far below the others: the
// readings a full test would have judged and this one lacks do not bring the mean of a battery
// that is not connected down to that of a loaded one, wherever its sweep stands.
TEST(BatteryTest, ABatteryThatIsNotConnectedIsNeverConnectedOnTheReadingsATestLacks)
{
    for (int battery : {172, 190, 203}) {
        for (int wander = 6; wander <= 12 && battery + wander <= 215; ++wander) {
            const int span = 2 * wander + 1;
            for (int from = 0; from < span; ++from) {
                for (std::size_t count = BatteryTest::kReadingsToJudge; count <= BatteryTest::kReadingsWanted; ++count) {
                    for (std::size_t garbled = 0; garbled <= 4; ++garbled) {
                        std::vector<std::uint8_t> readings;
                        for (int n = 1; n <= static_cast<int>(count); ++n)
                            readings.push_back(
                                static_cast<std::uint8_t>(battery + (from + n) * (wander + 1) % span - wander));
                        // Garbled as the line garbles a byte: each far below the band.
                        for (std::size_t g = 0; g < garbled; ++g)
                            readings[1 + 3 * g] ^= 0xEA;
                        const std::string what = "battery " + std::to_string(battery) + " wander " +
                            std::to_string(wander) + " from " + std::to_string(from) + ", " + std::to_string(count) +
                            " readings, " + std::to_string(garbled) + " garbled";
                        EXPECT_FALSE(BatteryTest::judge(readings)) << what;
                        EXPECT_FALSE(BatteryTest::fewReadingsDecide(
                            readings, BatteryTest::kMostReadingsGarbledOnASecondTest))
                            << what;
                    }
                }
            }
        }
    }
    std::vector<std::uint8_t> lowAndWanderingShort(16);
    for (std::size_t i = 0; i < lowAndWanderingShort.size(); ++i)
        lowAndWanderingShort[i] = static_cast<std::uint8_t>(140 + (i * 7) % 25);
    EXPECT_TRUE(BatteryTest::judge(lowAndWanderingShort));
    EXPECT_TRUE(BatteryTest::judge(repeated(170, 16)));
}

TEST(BatteryTest, ReadingsLineIsAWarningWhenNotConnected)
{
    log::ScopedObserver observer;
    BatteryTest::logFailedBatteryValues(false, {180, 181});
    BatteryTest::logFailedBatteryValues(true, {170});
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "BT: 180 181 "));
    EXPECT_TRUE(observer.contains(log::Level::INFO, "BT: 170 "));
}

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;

// Roads through the battery test and on.
class BatteryRoad : public testing_support::DeviceRoadFixture {
protected:
    // The road after the battery test for `device`, whose logger is `logger`: downloaded whole,
    // then set up anew.
    void expectDownloadedAndSetUp(AttachedDevice& device, LoggerEmulator& logger, const std::string& fileCodePrefix)
    {
        download();
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        const auto startBlockBefore = logger.state().startBlock;
        program(fileCodePrefix);
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_NE(logger.state().startBlock, startBlockBefore);
    }
};

class BatteryTestRoad : public BatteryRoad {};

// A battery reply whose last byte comes late is still one whole reply: it is read once that byte
// has come, and the logger is not asked again while it is under way, so no two bytes read are
// the end of one reply and the head of the next (a reading of 0 V). A logger whose every reply
// ends late, each by up to about a second, gives its twenty readings as its clean twin does; one
// whose replies never end gives none, and is then neither judged connected nor not but left to
// be tried again. Nothing it still owes is read as the head of the download's stream.
TEST_F(BatteryTestRoad, LateRepliesAreReadWholeAndLeaveTheLineQuiet)
{
    constexpr std::uint8_t kBattery = 190;
    constexpr auto kNever = 10min;
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds late;  // 0: the clean twin
        bool lastByteLost = false;       // the first reply loses its last byte for good
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 0ms},       {LoggerFamily::MK4, 55ms},      {LoggerFamily::MK4, 120ms},
        {LoggerFamily::MK4, 300ms},     {LoggerFamily::MK4, 600ms},     {LoggerFamily::MK4, 1000ms},
        {LoggerFamily::MK4, 4300ms},    {LoggerFamily::Micro, 0ms},     {LoggerFamily::Micro, 120ms},
        {LoggerFamily::Micro, 600ms},   {LoggerFamily::Micro, 4300ms},  {LoggerFamily::MK4Plus, 700ms},
        {LoggerFamily::MK4, 0ms, true}, {LoggerFamily::Micro, 0ms, true}, {LoggerFamily::MK4, 6500ms},
        {LoggerFamily::Micro, 6500ms},  {LoggerFamily::MK4, kNever},
        {LoggerFamily::Micro, kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", last byte "
                                          << (c.lastByteLost ? "lost once" : std::to_string(c.late.count()) + " ms late"));
        startOver();
        plugLogger(c.family, 301);
        LoggerEmulator& logger = *loggers.front();
        logger.state().battery = kBattery;
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        if (c.late > 0ms)
            logger.faults().lateLastByte = LoggerFaults::LateLastByte{'r', c.late, 1000};
        if (c.lastByteLost)
            logger.faults().cutReplyOnce = LoggerFaults::CutReply{'r', 1};

        log::ScopedObserver observer;
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        const std::vector<std::uint8_t>& readings = device.batteryTestReadings;
        for (std::uint8_t reading : readings)
            EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
        // A byte lost once costs the wait for it, not the readings.
        if (c.late <= 600ms) {
            EXPECT_EQ(readings.size(), BatteryTest::kReadingsWanted);
        }
        // Nothing says the battery is at fault when the line gave no reading: no replacement is
        // asked for, and the logger is not set up on that road.
        // Too few to judge it are no verdict either: the logger is tried again.
        EXPECT_TRUE(device.getBatteryConnected());
        EXPECT_EQ(device.batteryUnread, readings.size() < BatteryTest::kReadingsToJudge);
        EXPECT_EQ(readings.empty(), c.late == kNever);
        EXPECT_EQ(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                             + ": no whole battery reading; the logger is not set "
                                                               "up, please try again"),
                  readings.empty());

        download();
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_TRUE(logger.state().downloadedMark);
        expectFilesHoldTheRecordings();
        const auto startBlockBefore = logger.state().startBlock;
        program("LATE");
        EXPECT_EQ(device.getProgrammingState() == PROG_STATE_SUCCESS, !device.batteryUnread);
        if (device.batteryUnread) {
            EXPECT_EQ(logger.state().startBlock, startBlockBefore) << "a logger set up on a battery nobody read";
        }
    }
}

// A logger whose every reply ends late, and a stale byte like a reply's last that comes just
// after one of the test's questions: that reply reads whole early, and its own last byte comes
// behind it. Read as it comes, every reply after it would be the end of one and the head of the
// next (a reading of 0, a battery "low"). A reply that reads whole sooner than this logger's
// replies end is held until its own end would have come; a byte behind it then shows the line out
// of step, and it is put back in step. Where the end of a reply comes only after the next question
// went out, the readings wait until the line is seen quiet behind them with nothing owed: a byte
// there withdraws them. Every reading is one the logger sent, and the road is the clean twin's
// (one whose every reply ends two seconds late or more is not set up, byte or not, nor a slow one
// whose reply ends come behind the heads of the next).
TEST_F(BatteryTestRoad, AByteLikeTheLastOfAReplyNeverShiftsTheReadingsOfALoggerWhoseRepliesEndLate)
{
    constexpr std::uint8_t kBattery = 177;
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds lastByteLate;  // of every reply
        std::uint32_t question;                  // of the test, after which the byte comes
        std::chrono::milliseconds after;
        bool setUp = false;  // as its clean twin is
        std::chrono::milliseconds replyTime{};  // of 'r', for a logger slower than most
        // Readings it gives at least. One asked again while its replies are under way, whose ends
        // come behind the next heads, gives only a few, as its clean twin does; a stray byte on
        // its line withdraws the readings it came behind.
        std::size_t atLeast = BatteryTest::kReadingsToJudge;
        std::uint32_t secondQuestion = 0;  // after which a second such byte comes, if any
    };
    const Case cases[] = {
        {LoggerFamily::Micro, 750ms, 2, 3ms, true},
        {LoggerFamily::MK4, 2120ms, 12, 4ms},
        {LoggerFamily::MK4Plus, 2950ms, 1, 1ms},
        {LoggerFamily::Micro, 3520ms, 3, 2906ms},
        // Ends only a little late: the end of a reply comes after the next question went out.
        {LoggerFamily::MK4, 250ms, 5, 2ms, true},
        {LoggerFamily::Micro, 120ms, 2, 1ms, true},
        // A slow logger, asked again while its replies are under way.
        {LoggerFamily::MK4, 250ms, 17, 2ms, false, 3842ms, 1},
        {LoggerFamily::MK4Plus, 400ms, 12, 1500ms, false, 3000ms, 1},
        // Two bytes, the second once the readings are read again after the first: what the test
        // could not see in step behind them is not judged.
        {LoggerFamily::MK4, 250ms, 4, 2ms, false, 0ms, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", every last byte "
                                          << c.lastByteLate.count() << " ms late, the byte " << c.after.count()
                                          << " ms after question " << c.question << ", replies after "
                                          << c.replyTime.count() << " ms");
        startOver();
        plugLogger(c.family, 311);
        LoggerEmulator& logger = *loggers.front();
        logger.state().battery = kBattery;
        logger.faults().lastByteDelay = c.lastByteLate;
        if (c.replyTime > 0ms)
            logger.variant().replyTimes[CR_ReadBattery::kCommand] = c.replyTime;
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        const std::uint32_t question = logger.requestsTaken(CR_ReadBattery::kCommand) + c.question;
        logger.faults().noiseAfterRequests.push_back({CR_ReadBattery::kCommand, question, c.after, {}, true});
        if (c.secondQuestion > 0)
            logger.faults().noiseAfterRequests.push_back(
                {CR_ReadBattery::kCommand, question - c.question + c.secondQuestion, c.after, {}, true});

        log::ScopedObserver observer;
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        ASSERT_GE(logger.requestsTaken(CR_ReadBattery::kCommand), question) << "the byte did not come into play";
        for (std::uint8_t reading : device.batteryTestReadings)
            EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
        EXPECT_GE(device.batteryTestReadings.size(), c.atLeast);
        EXPECT_TRUE(device.getBatteryConnected());
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "battery level low"));
        if (c.setUp)
            expectDownloadedAndSetUp(device, logger, "LIKE");
    }
}

// Two loggers of one family beside each other, holding the same recording and the same battery;
// only the first misbehaves, the second is its clean twin.
class BatteryTwinsRoad : public BatteryRoad {
protected:
    static emulator::RecordingSpec twinsRecording()
    {
        emulator::RecordingSpec spec;
        spec.seed = 7;
        spec.script.move(60, emulator::Posture::Standing).still(120, emulator::Posture::LyingBack);
        return spec;
    }

    void plugTwins(LoggerFamily family, std::uint8_t battery, std::uint8_t jitter = 0, bool inDock = false)
    {
        startOver();
        plugTwinsHolding(
            twinsRecording(), family, 401,
            [battery, jitter](LoggerEmulator& logger) {
                logger.state().battery = battery;
                logger.state().batteryJitter = jitter;
                // Wider than a battery's own tolerance: one that is not connected, which sweeps
                // its band.
                logger.state().batteryDisconnected = jitter > BatteryTest::kMostSteadySpread;
            },
            inDock);
    }

    // The twins in slots 1 and 2 of a dock, and a clean logger of another family in slot 3.
    void plugTwinsInADockOfThree(LoggerFamily family, std::uint8_t battery)
    {
        startOver();
        const auto dock = addDock();
        unsigned slot = 0;
        for (std::uint16_t serial : {401, 402}) {
            LoggerEmulator& logger = machine.addLogger(family, serial);
            logger.state().battery = battery;
            logger.loadRecording(twinsRecording());
            tree.plugSerialPort(dock, ++slot, portOf(logger));
        }
        const LoggerFamily other = family == LoggerFamily::Micro ? LoggerFamily::MK4 : LoggerFamily::Micro;
        tree.plugSerialPort(dock, 3, portOf(makeLogger(other, 403)));
    }

    void plugTwinsAloneOrInADockOfThree(LoggerFamily family, std::uint8_t battery, bool inDock)
    {
        if (inDock)
            plugTwinsInADockOfThree(family, battery);
        else
            plugTwins(family, battery);
    }

    // The device held for `logger`, wherever its list puts it.
    AttachedDevice& deviceOf(const LoggerEmulator& logger)
    {
        for (AttachedDevice* device : devices()) {
            if (&loggerOf(*device) == &logger)
                return *device;
        }
        ADD_FAILURE() << "no device for " << logger.eepromSerial();
        return *devices().front();
    }

    void testBatteries()
    {
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    }

    // After the battery test: the logger of `device` is downloaded to the same bytes as its twin
    // and set up alike, and every other logger held comes through as well.
    void expectTheTwinsRoad(AttachedDevice& device, AttachedDevice& twin, const std::string& fileCodePrefix)
    {
        LoggerEmulator& faulty = loggerOf(device);
        LoggerEmulator& clean = loggerOf(twin);
        download();
        ASSERT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(bytesAfterHeaderOf(device), bytesAfterHeaderOf(twin));
        EXPECT_TRUE(faulty.state().downloadedMark);
        program(fileCodePrefix);
        for (AttachedDevice* held : devices()) {
            EXPECT_EQ(held->getDownloadState(), DL_STATE_SUCCESSFUL) << held->getSerialNumber();
            EXPECT_EQ(held->getProgrammingState(), PROG_STATE_SUCCESS) << held->getSerialNumber();
        }
        EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        EXPECT_EQ(faulty.state().setupNumber, clean.state().setupNumber);
    }
};

// One reading of the battery test garbled on the line (noise turns the reply's value byte into
// another): the verdict is that of the clean twin beside it. A garbled low reading was always
// passed over; a garbled high one alone used to call a good battery "NOT connected" and ask the
// user to replace it. A battery that is really not connected wanders and still fails.
TEST_F(BatteryTwinsRoad, OneGarbledReadingGivesTheVerdictOfTheCleanTwin)
{
    constexpr std::uint8_t kBattery = 190;
    // A 21st battery reply of the clean twin would be garbled: it is never asked again.
    const LoggerFaults::GarbleReply kTwinAskedAgain{'r', 1, 0x00, 1, 20};
    struct Case {
        LoggerFamily family;
        std::optional<int> position;  // the reading garbled, counted from the test's first
        std::uint8_t value = 0;       // what the host reads there
        bool testedAgain = false;     // the garbled reading alone said "not connected"
        std::uint8_t jitter = 0;      // each reading within +/- this of the battery
        bool connected = true;
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 0, 200, true},    {LoggerFamily::MK4, 9, 208, true},    {LoggerFamily::MK4, 18, 200, true},
        {LoggerFamily::MK4, 19, 208},         {LoggerFamily::MK4, 4, 196, true},    {LoggerFamily::MK4, 7, 209, true},
        {LoggerFamily::MK4, 5, 150},          {LoggerFamily::Micro, 0, 208, true},  {LoggerFamily::Micro, 9, 200, true},
        {LoggerFamily::Micro, 18, 208, true}, {LoggerFamily::Micro, 19, 200},       {LoggerFamily::Micro, 12, 0},
        {LoggerFamily::MK4Plus, 3, 205, true},
        // Not connected: the readings wander whether one of them is garbled or not. (Readings
        // that keep just too far apart, a spread of 6 that two of them make, are no verdict.)
        {LoggerFamily::MK4, std::nullopt, 0, false, 12, false}, {LoggerFamily::Micro, 6, 208, false, 12, false},
        {LoggerFamily::MK4, 18, 140, false, 12, false},         {LoggerFamily::Micro, std::nullopt, 0, false, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", reading "
                                          << (c.position ? std::to_string(*c.position) : "none") << " read as "
                                          << int{c.value} << ", jitter " << int{c.jitter});
        plugTwins(c.family, kBattery, c.jitter);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        if (c.position)
            faulty.faults().garbleReply = LoggerFaults::GarbleReply{'r', 1, c.value, 1, *c.position};
        clean.faults().garbleReply = kTwinAskedAgain;
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "the fault did not come into play";
        // A battery that reads not connected is tested again; one that reads connected is not.
        EXPECT_EQ(clean.faults().garbleReply.has_value(), c.connected) << "the clean twin tested again or not";
        EXPECT_EQ(twin.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
        EXPECT_EQ(twin.getBatteryConnected(), c.connected);
        EXPECT_EQ(device.getBatteryConnected(), twin.getBatteryConnected());
        EXPECT_FALSE(device.batteryUnread);
        EXPECT_EQ(observer.contains(log::Level::WARNING, "BT: "), !c.connected);
        EXPECT_EQ(observer.contains(log::Level::INFO, "Device " + device.getSerialNumber() + ": one reading alone"),
                  c.testedAgain);
        if (c.testedAgain) {
            EXPECT_EQ(device.batteryTestReadings, twin.batteryTestReadings) << "the readings of the second test";
        }
    }
}

// Garbled readings in the second test as well: a "not connected" that a few readings decide again
// could be the line's, and the logger is tested once more, up to four tests in all; the verdict of
// the last test stands, and is never none. A good battery gets its verdict from the first test the
// line leaves whole, and the logger is set up; one garbled in four tests in a row is judged on the
// fourth. A battery that is not connected wanders across a wide band, and stays not connected
// whatever is garbled, on its second test.
TEST_F(BatteryTwinsRoad, ASecondVerdictThatAFewReadingsDecideIsTestedAgain)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        // Byte 1 of battery replies, counted from the first test's first: (reply, value).
        std::vector<std::pair<int, std::uint8_t>> garbles;
        int tests;
        bool connected = true;
        std::uint8_t jitter = 0;  // 12: the battery wanders across 190 +/- 12
    };
    const Case cases[] = {
        {"high in both tests", LoggerFamily::MK4, {{4, 208}, {24, 208}}, 3},
        {"high in both tests", LoggerFamily::Micro, {{4, 208}, {24, 208}}, 3},
        {"high once, then two high", LoggerFamily::MK4, {{4, 208}, {23, 200}, {30, 205}}, 3},
        {"high once, then two low", LoggerFamily::MK4, {{4, 208}, {23, 60}, {30, 90}}, 3},
        {"high in three tests", LoggerFamily::MK4Plus, {{4, 208}, {24, 208}, {47, 201}}, 4},
        {"high in four tests", LoggerFamily::MK4, {{4, 208}, {24, 208}, {47, 201}, {61, 200}}, 4, false},
        {"not connected, garbled in both tests", LoggerFamily::MK4, {{4, 150}, {24, 20}}, 2, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", family " << static_cast<int>(c.family));
        plugTwins(c.family, 190, c.jitter);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        LoggerFaults::GarbleReply garble{'r', 1, 0};
        for (int reply = 0, g = 0; g < static_cast<int>(c.garbles.size()); ++reply) {
            const bool hit = c.garbles[static_cast<std::size_t>(g)].first == reply;
            garble.sequence.push_back(hit ? std::optional<std::uint8_t>(c.garbles[static_cast<std::size_t>(g)].second)
                                          : std::nullopt);
            g += hit ? 1 : 0;
        }
        faulty.faults().garbleReply = garble;
        const std::uint32_t askedBefore = faulty.requestsTaken('r');
        const std::uint32_t twinAskedBefore = clean.requestsTaken('r');
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "the fault did not come into play";
        // The clean twin is tested once, or twice where its battery is not connected.
        const std::uint32_t perTest = (clean.requestsTaken('r') - twinAskedBefore) / (c.jitter == 0 ? 1 : 2);
        EXPECT_EQ(faulty.requestsTaken('r') - askedBefore, static_cast<std::uint32_t>(c.tests) * perTest)
            << "tests made";
        EXPECT_EQ(twin.getBatteryConnected(), c.jitter == 0);
        EXPECT_EQ(device.getBatteryConnected(), c.connected);
        EXPECT_FALSE(device.batteryUnread);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
        EXPECT_EQ(observer.contains(log::Level::WARNING, "BT: "), !c.connected);
        const auto startBlockBefore = faulty.state().startBlock;
        download();
        program("NOISY");
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_NE(faulty.state().startBlock, startBlockBefore);
    }
}

// A slow logger: every battery reply comes whole and in order, only late, yet within the time the
// command frame gives one (6 s), whether its last byte lags or the whole reply leaves late. It is
// waited for reply by reply and gives its twenty readings, alone or beside a clean twin in a dock,
// and the rule judges them: the verdict is the clean twin's, and the road after the test is the
// twin's. It is not a logger with no whole reading, to be tried again.
TEST_F(BatteryTwinsRoad, SlowWholeRepliesGiveTheirReadingsAndTheVerdictOfTheRule)
{
    constexpr std::uint8_t kBattery = 190;
    constexpr int kEveryReply = 1000;
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds late;
        bool wholeReplyLate = false;  // else only its last byte
        bool inDock = false;
        bool notConnected = false;  // the battery sweeps 190 +/- 12
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 2500ms},
        {LoggerFamily::MK4, 4300ms},
        {LoggerFamily::MK4, 5800ms},
        {LoggerFamily::Micro, 3000ms},
        {LoggerFamily::Micro, 5500ms, true},
        {LoggerFamily::MK4Plus, 4000ms},
        {LoggerFamily::MK4Plus, 2500ms, true},
        {LoggerFamily::MK4, 4000ms, false, true},
        {LoggerFamily::Micro, 2500ms, true, true},
        {LoggerFamily::MK4, 3500ms, false, false, true},
        {LoggerFamily::MK4Plus, 5000ms, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", "
                                          << (c.wholeReplyLate ? "every reply " : "the last byte of every reply ")
                                          << c.late.count() << " ms late" << (c.inDock ? ", in a dock" : "")
                                          << (c.notConnected ? ", battery not connected" : ""));
        plugTwins(c.family, kBattery, c.notConnected ? 12 : 0, c.inDock);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        if (c.wholeReplyLate)
            faulty.faults().replyDelay = c.late;
        else
            faulty.faults().lateLastByte = LoggerFaults::LateLastByte{'r', c.late, kEveryReply};
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_EQ(device.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
        if (!c.notConnected) {
            for (std::uint8_t reading : device.batteryTestReadings)
                EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
        }
        EXPECT_FALSE(device.batteryUnread) << "a slow logger is not a logger with no whole reading";
        ASSERT_EQ(twin.getBatteryConnected(), !c.notConnected);
        EXPECT_EQ(device.getBatteryConnected(), twin.getBatteryConnected());
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));

        faulty.faults().replyDelay = {};
        download();
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        ASSERT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(bytesAfterHeaderOf(device), bytesAfterHeaderOf(twin));
        program("SLOW");
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_EQ(twin.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        EXPECT_EQ(faulty.state().setupNumber, clean.state().setupNumber);
    }
}

// A slow logger (every battery reply whole and in order, 2.3 s after its question) beside a
// neighbour whose every reply leaves late, in time or not for the command frame: the neighbour's
// line is its own business. The slow logger gives its twenty readings in every test, a battery
// that is not connected among them, and the rule judges them; it is set up as it would be on its
// own, never left with no whole reading to be tried again.
TEST_F(BatteryTwinsRoad, ALateNeighbourTakesNoSlowLoggersVerdict)
{
    constexpr auto kSlowReply = 2343ms;
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds neighbourLate;  // every reply of the neighbour
        bool inDock = true;
        bool notConnected = true;  // the slow logger's battery sweeps 182 +/- 12
    };
    const Case cases[] = {
        {LoggerFamily::MK4Plus, 3360ms},
        {LoggerFamily::MK4Plus, 3360ms, false},
        {LoggerFamily::MK4, 1200ms},
        {LoggerFamily::Micro, 5000ms},
        {LoggerFamily::MK4, 8000ms},
        {LoggerFamily::MK4Plus, 3360ms, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", every reply of the neighbour "
                                          << c.neighbourLate.count() << " ms late" << (c.inDock ? ", in a dock" : "")
                                          << (c.notConnected ? ", battery not connected" : ""));
        plugTwins(c.family, 182, c.notConnected ? 12 : 0, c.inDock);
        LoggerEmulator& slow = *loggers[0];
        LoggerEmulator& neighbour = *loggers[1];
        neighbour.state().battery = 190;
        neighbour.state().batteryJitter = 0;
        neighbour.state().batteryDisconnected = false;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& other = *devices()[1];
        slow.variant().replyTimes[CR_ReadBattery::kCommand] = kSlowReply;
        neighbour.faults().replyDelay = c.neighbourLate;
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_EQ(device.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
        EXPECT_FALSE(device.batteryUnread) << "a slow logger is not a logger with no whole reading";
        EXPECT_EQ(device.getBatteryConnected(), !c.notConnected);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()));
        EXPECT_TRUE(other.getBatteryConnected());

        neighbour.faults().replyDelay = {};
        expectDownloadedAndSetUp(device, slow, "SLOW");
    }
}

// A slow logger (every reply to "r" whole and in order, from 1.9 s to just under 5 s after its
// question, within the 6 s the command frame gives one) whose battery is not connected, in a dock
// beside clean loggers or beside a neighbour whose last reply byte comes late. Its replies never
// agree while the window connects, and its first test says "not connected": the rule's verdict.
// Its replies that came in time while the first test waited for the neighbour are no lateness of
// its line: tested again, it is waited for as in the first test and gives its readings, and the
// verdict stays the rule's. The logger is set up with the warning, never left with no reading to
// be tried again.
TEST_F(BatteryTestRoad, ASlowLoggerWhoseBatteryIsNotConnectedKeepsTheVerdictOfTheRule)
{
    struct Case {
        unsigned dockSize;
        std::chrono::milliseconds slow;
        std::uint8_t battery;
        std::uint8_t jitter;
        std::chrono::milliseconds neighbourLastByteLate{};  // every reply of the logger in slot 2
    };
    const Case cases[] = {
        {8, 4975ms, 186, 11},
        {8, 3390ms, 193, 8},
        {3, 4787ms, 180, 11},
        {2, 4975ms, 188, 9},
        {5, 1875ms, 198, 6, 900ms},
        {3, 4787ms, 180, 11, 900ms},
    };
    constexpr LoggerFamily kFamilies[] = {LoggerFamily::MK4Plus, LoggerFamily::MK4, LoggerFamily::Micro};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "a dock of " << c.dockSize << ", battery replies after "
                                          << c.slow.count() << " ms, battery " << int{c.battery} << " +/- "
                                          << int{c.jitter} << ", the neighbour's last byte "
                                          << c.neighbourLastByteLate.count() << " ms late");
        startOver();
        const auto dock = addDock(c.dockSize);
        for (unsigned slot = 1; slot <= c.dockSize; ++slot) {
            LoggerEmulator& logger = makeLogger(kFamilies[(slot - 1) % 3], static_cast<std::uint16_t>(700 + slot));
            tree.plugSerialPort(dock, slot, portOf(logger));
        }
        LoggerEmulator& slow = *loggers.front();
        slow.state().battery = c.battery;
        slow.state().batteryJitter = c.jitter;
        slow.state().batteryDisconnected = true;
        slow.variant().replyTimes[CR_ReadBattery::kCommand] = c.slow;
        connect();
        ASSERT_EQ(devices().size(), c.dockSize);
        if (c.neighbourLastByteLate > 0ms)
            loggers[1]->faults().lastByteDelay = c.neighbourLastByteLate;
        const std::vector<AttachedDevice*> held = devices();
        const auto at = std::ranges::find_if(held, [&](AttachedDevice* d) { return &loggerOf(*d) == &slow; });
        ASSERT_NE(at, held.end());
        AttachedDevice& device = **at;
        log::ScopedObserver observer;
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        EXPECT_GE(device.batteryTestReadings.size(), BatteryTest::kReadingsToJudge);
        EXPECT_FALSE(device.getBatteryConnected());
        EXPECT_FALSE(device.batteryUnread) << "a slow logger is not a logger with no whole reading";
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "BT: "));
        for (AttachedDevice* other : devices()) {
            if (other != &device) {
                EXPECT_TRUE(other->getBatteryConnected()) << other->getSerialNumber();
            }
        }

        expectDownloadedAndSetUp(device, slow, "SLOW");
    }
}

// A battery that is not connected gives its twenty readings whole, and the rule says so; then
// every reply of the logger ends later than the command frame waits for one (6 s), and the test
// made again reads too few of them to judge. That test says nothing of the battery: the verdict
// before it stands, "not connected", never turned into no whole reading to be tried again. The
// logger is downloaded and set up with the warning: what its line still owes is waited for while
// the twin is served and once it is, and never turns the logger away.
TEST_F(BatteryTwinsRoad, ATestMadeAgainWithTooFewReadingsLeavesTheVerdictBefore)
{
    for (const auto late : {7000ms, 15000ms}) {
        SCOPED_TRACE(::testing::Message() << "the last byte of every reply after the first test " << late.count()
                                          << " ms late");
        plugTwins(LoggerFamily::MK4, 190, 12, true);
        LoggerEmulator& faulty = *loggers[0];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        LoggerFaults::LateLastBytes lateAfterTheFirstTest{'r', {}};
        lateAfterTheFirstTest.delays.assign(BatteryTest::kReadingsWanted, 0ms);
        lateAfterTheFirstTest.delays.insert(lateAfterTheFirstTest.delays.end(), 200, late);
        faulty.faults().lateLastBytes = lateAfterTheFirstTest;
        log::ScopedObserver observer;
        testBatteries();
        ASSERT_TRUE(faulty.faults().lateLastBytes.has_value());
        EXPECT_LT(faulty.faults().lateLastBytes->delays.size(), 200u) << "the test made again asked nothing";
        EXPECT_EQ(device.batteryTestReadings.size(), BatteryTest::kReadingsWanted) << "the first test's readings";
        EXPECT_FALSE(device.getBatteryConnected());
        EXPECT_FALSE(device.batteryUnread);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "BT: "));
        faulty.faults().lateLastBytes.reset();
        download();
        const auto startBlockBefore = faulty.state().startBlock;
        program("AGAIN");
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "no whole battery reading"));
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_NE(faulty.state().startBlock, startBlockBefore);
    }
}

// A good battery whose reading 7 is garbled high in the first test and again in the test made
// again: one reading alone says "not connected" each time. The third test's line then gives too
// few readings to judge. The verdict that stands is not one a single garbled reading made: the
// battery counts as connected, as its clean twin's does.
TEST_F(BatteryTwinsRoad, AVerdictOneGarbledReadingMadeDoesNotStandOnATestWithTooFewReadings)
{
    plugTwins(LoggerFamily::MK4, 190, 0, true);
    LoggerEmulator& faulty = *loggers[0];
    connect();
    ASSERT_EQ(devices().size(), 2u);
    AttachedDevice& device = *devices()[0];
    AttachedDevice& twin = *devices()[1];
    LoggerFaults::GarbleReply garble{'r', 1, 209, 2, 7};
    garble.apart = static_cast<int>(BatteryTest::kReadingsWanted);
    faulty.faults().garbleReply = garble;
    LoggerFaults::LateLastBytes lateInTheThirdTest{'r', {}};
    lateInTheThirdTest.delays.assign(2 * BatteryTest::kReadingsWanted, 0ms);
    lateInTheThirdTest.delays.insert(lateInTheThirdTest.delays.end(), 200, 7000ms);
    faulty.faults().lateLastBytes = lateInTheThirdTest;
    log::ScopedObserver observer;
    testBatteries();
    EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "the fault did not come into play";
    ASSERT_TRUE(twin.getBatteryConnected());
    ASSERT_TRUE(observer.contains(log::Level::INFO, "too few to judge")) << "no third test with too few readings";
    EXPECT_TRUE(device.getBatteryConnected()) << "a good battery called not connected on one garbled reading";
}

// A logger whose replies all come whole and in time, but whose reading is out of range (210 or
// more) in 26 of the test's 40 passes: 14 valid readings are too few to judge, and the battery
// counts as connected, with the warning that names the count. The line kept its time: the logger
// is set up, not left to be tried again.
TEST_F(BatteryTwinsRoad, FourteenValidReadingsInFortyPassesCountAsConnected)
{
    plugTwins(LoggerFamily::MK4, 190);
    LoggerEmulator& faulty = *loggers[0];
    connect();
    ASSERT_EQ(devices().size(), 2u);
    AttachedDevice& device = *devices()[0];
    AttachedDevice& twin = *devices()[1];
    std::deque<std::optional<std::uint8_t>> readAs;
    for (int pass = 0; pass < BatteryTest::kMaxPasses; ++pass)
        readAs.push_back(pass % 3 == 0 ? std::nullopt : std::optional<std::uint8_t>(pass % 2 == 0 ? 215 : 240));
    faulty.faults().garbleReply = LoggerFaults::GarbleReply{'r', 1, 0, 1, 0, 1, readAs};
    log::ScopedObserver observer;
    testBatteries();
    EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "asked fewer than forty times";
    EXPECT_EQ(device.batteryTestReadings, std::vector<std::uint8_t>(14, 190));
    EXPECT_EQ(twin.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
    EXPECT_TRUE(device.getBatteryConnected());
    EXPECT_FALSE(device.batteryUnread);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, device.getSerialNumber() + " only 14 readings"));
    EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
    const auto startBlockBefore = faulty.state().startBlock;
    download();
    ASSERT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
    program("FEW");
    EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
    EXPECT_NE(faulty.state().startBlock, startBlockBefore);
}

// A battery that wanders by a few units, more than a steady battery's readings but less than the
// sweep of one that is not connected, and readings that mostly keep to a narrow band with the
// rest well below it: the rule judges the readings the logger sends, test after test, and its
// verdict stands. The line gave no reason to doubt them: the logger is set up, with the warning
// where the rule says "not connected", never left to be tried again.
TEST_F(BatteryTwinsRoad, AWanderingBatteryGetsTheVerdictOfTheRule)
{
    // Readings that keep mostly to 199-202, seven of each test's at 185-191.
    std::deque<std::optional<std::uint8_t>> narrowBand;
    for (int test = 0; test < 8; ++test) {
        constexpr std::uint8_t kTest[20] = {199, 201, 186, 202, 200, 189, 199, 202, 185, 201,
                                            200, 191, 199, 188, 202, 200, 187, 201, 190, 200};
        for (std::uint8_t reading : kTest)
            narrowBand.push_back(reading);
    }
    struct Case {
        const char* what;
        LoggerFamily family;
        std::uint8_t jitter;
        bool sweeps;  // the battery sweeps its band in turn, as one not connected does
        std::deque<std::optional<std::uint8_t>> readAs{};
        std::optional<bool> connected{};  // the verdict, where the readings are known
    };
    const Case cases[] = {
        {"wanders by 3", LoggerFamily::MK4, 3, false},
        {"sweeps by 3", LoggerFamily::MK4, 3, true},
        {"wanders by 4", LoggerFamily::Micro, 4, false},
        {"sweeps by 5", LoggerFamily::MK4Plus, 5, true},
        {"wanders by 6", LoggerFamily::MK4, 6, false},
        {"sweeps by 6", LoggerFamily::Micro, 6, true},
        {"twelve at 199-202, seven at 185-191", LoggerFamily::MK4, 0, false, narrowBand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", family " << static_cast<int>(c.family));
        plugTwins(c.family, 190);
        LoggerEmulator& logger = *loggers[0];
        logger.state().batteryJitter = c.jitter;
        logger.state().batteryDisconnected = c.sweeps;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        if (!c.readAs.empty())
            logger.faults().garbleReply = LoggerFaults::GarbleReply{'r', 1, 0, 1, 0, 1, c.readAs};
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_EQ(device.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
        EXPECT_FALSE(device.batteryUnread);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "do not hold together"));
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
        EXPECT_EQ(device.getBatteryConnected(), BatteryTest::judge(device.batteryTestReadings))
            << "readings " << ::testing::PrintToString(device.batteryTestReadings);
        if (c.connected) {
            EXPECT_EQ(device.getBatteryConnected(), *c.connected);
        }
        EXPECT_EQ(observer.contains(log::Level::WARNING, "BT: "), !device.getBatteryConnected());
        const auto startBlockBefore = logger.state().startBlock;
        download();
        ASSERT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        program("WANDER");
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_NE(logger.state().startBlock, startBlockBefore);
    }
}

// A logger beside a battery that is not connected is pulled out during the battery test: the
// first test is cut short, early or late, or the test made again of the battery's "not
// connected" is. The window connects again and tests again, as after any battery test that saw
// the set of devices change. The battery gets the rule's verdict on whole tests all the same: a
// changed set of devices does not turn a verdict into none and ask the user to try again, a test
// made again that was cut short before it could judge leaves the verdict of the one before it, a
// battery cut short before it could be judged at all is tested on the connection made again, and
// one judged before keeps its verdict there.
TEST_F(BatteryTwinsRoad, ANeighbourPulledOutLeavesTheVerdictTheReadingsGive)
{
    const struct {
        const char* what;
        int pulledAtWrite;  // counted from the start of the battery test
    } cases[] = {
        {"during the first test, with 6 readings each", 16},
        {"during the first test, with 16 readings each", 46},
        {"during the test made again", 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plugTwins(LoggerFamily::MK4, 190, 10);
        const ftdi::emu::PortId neighbour = plugLogger(LoggerFamily::Micro, 77);
        connect();
        ASSERT_EQ(devices().size(), 3u);
        const std::string serial = "MK" + loggers[0]->identity().serialNumberText();
        bus.onCall(ftdi::emu::DriverCall::Write, c.pulledAtWrite,
                   [neighbour](ftdi::emu::EmulatedBus& b) { b.unplug(neighbour); });
        log::ScopedObserver observer;
        testBatteries();
        ASSERT_TRUE(usbManager->getConnectionManager().cancelRequested) << "the neighbour was not pulled out in the test";
        connect();
        testBatteries();
        EXPECT_FALSE(usbManager->getConnectionManager().cancelRequested);
        const std::vector<AttachedDevice*> held = devices();
        ASSERT_EQ(held.size(), 2u);
        const auto at = std::ranges::find_if(held, [&](AttachedDevice* d) { return d->getSerialNumber() == serial; });
        ASSERT_NE(at, held.end());
        const AttachedDevice& device = **at;
        EXPECT_FALSE(device.getBatteryConnected());
        EXPECT_FALSE(device.batteryUnread);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "BT: "));
    }
}

// A slow logger (every reply to "r" whole, 2.8 s after its question) whose battery is not
// connected, so that its replies never agree while the window connects, in a dock beside its twin.
// A neighbour pulled out cuts its first test short before it has enough readings, and it is tested
// again once the loggers are connected again. A question of it lost on the line leaves it owing a
// reply that never comes; connected again at length (a full dock takes its time), that reply is
// given up on at the second test's start, and its replies are in doubt for a while. The twin was
// judged by the first test and waits for nothing of the second; a twin whose battery is not
// connected either is to be tested again when the neighbour goes, is tested in the second test
// too and has its readings long before the slow logger, and waits for nothing of it either: the
// slow logger is given the time its replies take and its battery the rule's verdict, never "try
// again" after a test that could not read it.
TEST_F(BatteryTwinsRoad, ALoggerTheFirstTestLeftUnreadIsGivenItsTimeOnceConnectedAgain)
{
    constexpr auto kSlowReply = 2848ms;
    struct Case {
        LoggerFamily family;
        bool badStop;          // the connection made again restores its state, reading off what it owes
        bool questionLost;     // its question before the neighbour is pulled out never reaches it
        std::chrono::seconds connectedAgainAfter;  // from the end of the stages to the second test
        int pulledAtWrite;     // counted from the start of the first test
        // The twin's battery is not connected either: it gives its readings fast, and is to be
        // tested again when the neighbour goes, so that both are tested after the connection is
        // made again. Its slow neighbour's question lost is then one of the first.
        bool twinNotConnected = false;
    };
    const Case cases[] = {
        {LoggerFamily::Micro, true, true, 14s, 12},  {LoggerFamily::Micro, true, true, 14s, 24},
        {LoggerFamily::Micro, true, true, 20s, 18},  {LoggerFamily::Micro, true, false, 14s, 18},
        {LoggerFamily::MK4, false, true, 14s, 18},   {LoggerFamily::Micro, true, true, 0s, 18},
        {LoggerFamily::Micro, true, true, 14s, 60, true}, {LoggerFamily::MK4, false, true, 14s, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << (c.badStop ? ", bad stop" : "")
                                          << (c.questionLost ? ", a question lost" : "") << ", tested again "
                                          << c.connectedAgainAfter.count()
                                          << " s after connecting, pulled out at write " << c.pulledAtWrite
                                          << (c.twinNotConnected ? ", the twin's battery not connected" : ""));
        startOver();
        emulator::RecordingSpec spec;
        spec.seed = 7;
        spec.badStop = c.badStop;
        spec.script.move(60, emulator::Posture::Standing).still(120, emulator::Posture::LyingBack);
        plugTwinsHolding(
            spec, c.family, 401,
            [](LoggerEmulator& logger) {
                logger.state().battery = 182;
                logger.state().batteryJitter = 12;
                logger.state().batteryDisconnected = true;
            },
            true);
        LoggerEmulator& slow = *loggers[0];
        if (!c.twinNotConnected) {
            loggers[1]->state().batteryJitter = 0;
            loggers[1]->state().batteryDisconnected = false;
        }
        const std::string twinSerial = "MK" + loggers[1]->identity().serialNumberText();
        const ftdi::emu::PortId neighbour = plugLogger(LoggerFamily::MK4, 77);
        connect();
        ASSERT_EQ(devices().size(), 3u);
        slow.variant().replyTimes[CR_ReadBattery::kCommand] = kSlowReply;
        const std::string serial = "MK" + slow.identity().serialNumberText();
        // Three loggers asked a pass: the slow one's question of the pass before the neighbour goes.
        if (c.questionLost) {
            const int pass = c.twinNotConnected ? 3 : c.pulledAtWrite / 3;
            const auto question = slow.hostBytesHeard() + static_cast<std::uint32_t>(pass) - 1;
            slow.faults().hostBytes.push_back({question, 0});
        }
        bus.onCall(ftdi::emu::DriverCall::Write, c.pulledAtWrite,
                   [neighbour](ftdi::emu::EmulatedBus& b) { b.unplug(neighbour); });
        log::ScopedObserver observer;
        testBatteries();
        ASSERT_TRUE(usbManager->getConnectionManager().cancelRequested)
            << "the neighbour was not pulled out in the test";
        const auto slowDevice = [&] {
            for (AttachedDevice* d : devices())
                if (d->getSerialNumber() == serial)
                    return d;
            return static_cast<AttachedDevice*>(nullptr);
        };
        ASSERT_NE(slowDevice(), nullptr);
        ASSERT_TRUE(observer.contains(log::Level::INFO, "Device " + serial + ": the battery test ended after"))
            << "the first test left the slow logger judged";
        if (c.twinNotConnected) {
            ASSERT_TRUE(observer.contains(log::Level::INFO, "Device " + twinSerial + ": the set of devices changed"))
                << "the first test left the twin judged";
        }
        connect();
        clock.sleepFor(c.connectedAgainAfter);
        testBatteries();
        EXPECT_FALSE(usbManager->getConnectionManager().cancelRequested);
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *slowDevice();
        EXPECT_FALSE(device.batteryUnread) << "left unread after a test of its own";
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
        EXPECT_GE(device.batteryTestReadings.size(), BatteryTest::kReadingsToJudge);
        EXPECT_FALSE(device.getBatteryConnected());
        EXPECT_EQ(devices()[1]->getBatteryConnected(), !c.twinNotConnected);
        expectDownloadedAndSetUp(device, slow, "AGAIN");
    }
}

// Every battery reply of a logger ends later than the command frame waits for one (6 s): the
// test reads what whole replies come in that time, never one made of two, and does not hold up
// the clean twin beside it for the rest. Too few readings from a line that late are no verdict:
// the logger is not set up but tried again. What it still owes is its own line's business: it
// waits for its line in its own download while the twin streams, and is downloaded once the twin
// is done and its line is quiet; nothing it owes comes in the twin's stream or the programming's
// replies, and the twin's road is a clean logger's.
TEST_F(BatteryTwinsRoad, BatteryRepliesLaterThanTheTestWaitsLeaveTheCleanTwinItsRoad)
{
    constexpr std::uint8_t kBattery = 190;
    constexpr int kEveryReply = 1000;
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds late;  // the last byte of every battery reply
        bool inDock = false;
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 6500ms},          {LoggerFamily::Micro, 6500ms}, {LoggerFamily::MK4Plus, 6500ms},
        {LoggerFamily::MK4, 6200ms},          {LoggerFamily::Micro, 7000ms}, {LoggerFamily::MK4, 9000ms},
        {LoggerFamily::MK4, 15000ms, true},   {LoggerFamily::Micro, 15000ms}, {LoggerFamily::MK4Plus, 20000ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", last byte "
                                          << c.late.count() << " ms late" << (c.inDock ? ", in a dock" : ""));
        plugTwins(c.family, kBattery, 0, c.inDock);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        faulty.faults().lateLastByte = LoggerFaults::LateLastByte{'r', c.late, kEveryReply};
        log::ScopedObserver observer;
        testBatteries();
        ASSERT_TRUE(faulty.faults().lateLastByte.has_value());
        EXPECT_LT(faulty.faults().lateLastByte->replies, kEveryReply) << "the fault did not come into play";
        // Given up on after 12 s, a late byte may still come at the head of a later reply: that
        // reply is never read as a reading.
        for (std::uint8_t reading : device.batteryTestReadings)
            EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
        EXPECT_TRUE(device.getBatteryConnected());
        EXPECT_EQ(device.batteryUnread, device.batteryTestReadings.size() < BatteryTest::kReadingsToJudge);
        EXPECT_EQ(twin.batteryTestReadings.size(), BatteryTest::kReadingsWanted);

        download();
        ASSERT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_TRUE(clean.state().downloadedMark);
        if (device.getDownloadState() == DL_STATE_SUCCESSFUL) {
            EXPECT_EQ(bytesAfterHeaderOf(device), bytesAfterHeaderOf(twin));
            testing_support::expectSameHeader(headerOfFile(device), headerOfFile(twin));
        } else {
            EXPECT_FALSE(faulty.state().downloadedMark);
            EXPECT_TRUE(device.batteryUnread) << "not downloaded, and its battery would let it be set up";
        }
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "after the last one"));

        const auto startBlockBefore = faulty.state().startBlock;
        const auto setupBefore = faulty.state().setupNumber;
        program("SAME");
        EXPECT_EQ(twin.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "do not equal"));
        if (device.batteryUnread) {
            // Too few readings in time to judge the battery: tried again, not set up on it, and
            // its recording stays on it.
            EXPECT_NE(device.getProgrammingState(), PROG_STATE_SUCCESS);
            EXPECT_EQ(faulty.state().startBlock, startBlockBefore);
            EXPECT_EQ(faulty.state().setupNumber, setupBefore);
            EXPECT_NE(faulty.memory(), nullptr);
            continue;
        }
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        EXPECT_TRUE(std::equal(faulty.state().parameters.begin() + 8, faulty.state().parameters.end(),
                               clean.state().parameters.begin() + 8))
            << "bytes 8 on of the parameter block (0-7 carry each logger's identity)";
        EXPECT_EQ(faulty.state().setupNumber, clean.state().setupNumber);
        EXPECT_EQ(faulty.state().serialWriteBack, clean.state().serialWriteBack);
    }
}

// A logger that falls silent before the battery test is owed its replies for good. What it owes
// is its own line's business: the test ends with its neighbours' readings, not when a wait for
// those bytes has run out, and the neighbours go on to their downloads.
TEST_F(BatteryTwinsRoad, ASilentLoggerHoldsUpNoNeighbour)
{
    const auto batteryTestTakes = [this](bool silent) {
        plugTwins(LoggerFamily::MK4, 190, 0, true);
        connect();
        EXPECT_EQ(devices().size(), 2u);
        loggers[0]->faults().silent = silent;
        const auto start = clock.now();
        testBatteries();
        return clock.now() - start;
    };
    const auto clean = batteryTestTakes(false);
    const auto silent = batteryTestTakes(true);
    ASSERT_EQ(devices().size(), 2u);
    AttachedDevice& device = *devices()[0];
    AttachedDevice& twin = *devices()[1];
    EXPECT_TRUE(device.batteryUnread);
    EXPECT_EQ(twin.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
    EXPECT_LT(silent, clean + BatteryTest::kReplyTimeOut)
        << "the test took " << std::chrono::duration<double>(silent).count() << " s, "
        << std::chrono::duration<double>(clean).count() << " s without the silent logger";

    download();
    EXPECT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
    EXPECT_NE(device.getDownloadState(), DL_STATE_SUCCESSFUL);
    EXPECT_NE(loggers[0]->memory(), nullptr);
}

// Noise that garbles many of the test's readings, each another way: on a line with no checksum the
// readings then no longer hold together as one battery's, and nothing is known of the battery. It
// is never called not connected (the user would be told to replace a good battery): the logger
// gets the clean twin's verdict, or none, and is then not set up but tried again.
TEST_F(BatteryTwinsRoad, ReadingsGarbledManyWaysNeverCallAGoodBatteryNotConnected)
{
    constexpr std::uint8_t kBattery = 190;
    struct Case {
        LoggerFamily family;
        std::deque<std::optional<std::uint8_t>> readAs;  // reading by reading, from the test's first
    };
    std::deque<std::optional<std::uint8_t>> twelve;
    for (int reading = 0; reading < 20; ++reading) {
        // Readings 0, 2, 3, 5, 6, 8 ... 17 garbled, each to another value on either side.
        const bool garbled = reading % 3 != 1 && reading < 18;
        twelve.push_back(garbled ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(150 + 3 * reading))
                                 : std::nullopt);
    }
    std::deque<std::optional<std::uint8_t>> fiveLow(20, std::nullopt);
    for (int at : {1, 4, 7, 10, 13})
        fiveLow[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(20 + at);
    const Case cases[] = {
        {LoggerFamily::MK4, twelve},
        {LoggerFamily::Micro, twelve},
        {LoggerFamily::MK4, fiveLow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", "
                                          << std::count_if(c.readAs.begin(), c.readAs.end(),
                                                           [](const auto& r) { return r.has_value(); })
                                          << " readings garbled");
        plugTwins(c.family, kBattery);
        LoggerEmulator& faulty = *loggers[0];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        faulty.faults().garbleReply = LoggerFaults::GarbleReply{'r', 1, 0, 1, 0, 1, c.readAs};
        testBatteries();
        EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "the fault did not come into play";
        ASSERT_TRUE(twin.getBatteryConnected());
        EXPECT_TRUE(device.getBatteryConnected()) << "a good battery called not connected";
        download();
        const auto startBlockBefore = faulty.state().startBlock;
        program("GOOD");
        if (device.batteryUnread) {
            EXPECT_NE(device.getProgrammingState(), PROG_STATE_SUCCESS);
            EXPECT_EQ(faulty.state().startBlock, startBlockBefore);
        } else {
            EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        }
    }
}

// Every logger of a dock sends the last byte of every battery reply later than the test waits
// for it. What the test reads is then the late end of one reply and the head of the next (a
// reading of 0 V), unless it waits for the line to stay quiet: no logger is judged on readings
// it never sent, nor set up on a battery nobody read.
TEST_F(BatteryTestRoad, NoReadingIsMadeOfTwoRepliesWhenEveryLoggerOfADockIsLate)
{
    constexpr std::uint8_t kBattery = 190;
    for (const auto late : {15000ms, 7000ms}) {
        SCOPED_TRACE(::testing::Message() << "every last byte " << late.count() << " ms late");
        startOver();
        const auto dock = addDock();
        unsigned slot = 0;
        for (LoggerFamily family : {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus}) {
            ++slot;
            tree.plugSerialPort(dock, slot, portOf(makeLogger(family, static_cast<std::uint16_t>(500 + slot))));
        }
        for (auto& logger : loggers)
            logger->state().battery = kBattery;
        connect();
        ASSERT_EQ(devices().size(), 3u);
        for (auto& logger : loggers)
            logger->faults().lateLastByte = LoggerFaults::LateLastByte{'r', late, 1000};
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        std::vector<std::array<std::uint8_t, 12>> startBlocks;
        for (AttachedDevice* device : devices()) {
            SCOPED_TRACE(device->getSerialNumber());
            for (std::uint8_t reading : device->batteryTestReadings)
                EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
            EXPECT_TRUE(device->getBatteryConnected());
            startBlocks.push_back(loggerOf(*device).state().startBlock);
        }
        download();
        program("LATE");
        std::size_t n = 0;
        for (AttachedDevice* device : devices()) {
            SCOPED_TRACE(device->getSerialNumber());
            EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL);
            if (device->batteryTestReadings.size() < BatteryTest::kReadingsToJudge) {
                EXPECT_TRUE(device->batteryUnread) << "judged on " << device->batteryTestReadings.size() << " readings";
            }
            if (device->batteryUnread) {
                EXPECT_NE(device->getProgrammingState(), PROG_STATE_SUCCESS);
                EXPECT_EQ(loggerOf(*device).state().startBlock, startBlocks[n]) << "set up on a battery nobody read";
            }
            ++n;
        }
    }
}

// A run of battery replies whose last bytes come later than the test waits for a reply, alike on
// every logger of a dock of seven, some of them slow. The test gives each such reply up and reads
// on; each late end then comes with the next reply's head, and the two read together look like a
// whole reply of 0 V. A reading taken while bytes given up on may still come waits for the line
// to stay quiet behind it for as long as the logger was seen to hold back an end after its head:
// none of the readings a logger is judged on, or that its battery log row shows, is one it never
// sent.
TEST_F(BatteryTestRoad, NoReadingIsMadeOfTwoRepliesWhenARunOfRepliesEndsLaterThanTheTestWaits)
{
    constexpr std::uint8_t kBattery = 194;
    struct Slot {
        LoggerFamily family;
        std::chrono::milliseconds replyTime;  // of 'r'
        std::uint32_t lateFrom;               // the first of its 'r' requests whose end is late
    };
    const Slot dock[] = {
        {LoggerFamily::Micro, 0ms, 7},      {LoggerFamily::Micro, 0ms, 8},      {LoggerFamily::Micro, 2962ms, 21},
        {LoggerFamily::MK4Plus, 3897ms, 20}, {LoggerFamily::Micro, 2198ms, 10}, {LoggerFamily::Micro, 0ms, 7},
        {LoggerFamily::MK4, 0ms, 7},
    };
    struct Case {
        std::chrono::milliseconds late;  // of each late end
        std::size_t replies;             // late in a row, on each logger
        int moved = 0;                   // requests the run starts later (earlier) than above
    };
    const Case cases[] = {{15180ms, 11}, {14800ms, 9}, {15900ms, 9, -2}, {14200ms, 9, 1}, {15600ms, 13, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.replies << " ends " << c.late.count() << " ms late, moved by "
                                          << c.moved);
        startOver();
        const auto hub = addDock(std::size(dock));
        for (unsigned slot = 1; slot <= std::size(dock); ++slot) {
            LoggerEmulator& logger = makeLogger(dock[slot - 1].family, static_cast<std::uint16_t>(700 + slot));
            logger.state().battery = kBattery;
            if (dock[slot - 1].replyTime > 0ms)
                logger.variant().replyTimes[CR_ReadBattery::kCommand] = dock[slot - 1].replyTime;
            tree.plugSerialPort(hub, slot, portOf(logger));
        }
        connect();
        ASSERT_EQ(devices().size(), std::size(dock));
        for (std::size_t n = 0; n < loggers.size(); ++n) {
            const std::uint32_t taken = loggers[n]->requestsTaken(CR_ReadBattery::kCommand);
            const auto before = static_cast<std::uint32_t>(static_cast<int>(dock[n].lateFrom) - 1 + c.moved);
            LoggerFaults::LateLastBytes late{CR_ReadBattery::kCommand, {}};
            late.delays.assign(before - std::min(before, taken), 0ms);
            late.delays.insert(late.delays.end(), c.replies, c.late);
            loggers[n]->faults().lateLastBytes = std::move(late);
        }
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        for (AttachedDevice* device : devices()) {
            SCOPED_TRACE(device->getSerialNumber());
            for (std::uint8_t reading : device->batteryTestReadings)
                EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
            EXPECT_TRUE(device->getBatteryConnected());
        }
    }
}

// One logger of a dock whose every battery reply ends 13 s late, later than any command waits for
// a reply. The battery test waits for its first reply as long as the command frame would (6 s from
// the test's start), and no longer: the logger then holds up nobody but itself. What it still owes
// is its own line's business: it waits for its line in its own download while the others stream,
// and is downloaded once they are done and its line is quiet. Each neighbour's download ends
// and its set-up is taken within a second of its twin's in the same dock without the fault, but
// for what the test's wait for that first reply may add where the clean dock's test is shorter.
TEST_F(BatteryTestRoad, ALoggerLaterThanAnyTimeLimitHoldsUpNoNeighbourOfItsDock)
{
    using Duration = platform::Clock::duration;
    struct Road {
        Duration batteryTest{};
        // Each logger's, from the start of the battery test, logger by logger in slot order;
        // none for one not downloaded or not set up.
        std::vector<std::optional<Duration>> downloaded;
        std::vector<std::optional<Duration>> setUp;
    };
    const auto dockRoad = [this](unsigned size, bool late) {
        startOver();
        const auto dock = addDock(size);
        constexpr LoggerFamily kFamilies[] = {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
        for (unsigned slot = 1; slot <= size; ++slot) {
            LoggerEmulator& logger = makeLogger(kFamilies[(slot - 1) % 3], static_cast<std::uint16_t>(600 + slot));
            tree.plugSerialPort(dock, slot, portOf(logger));
        }
        connect();
        EXPECT_EQ(devices().size(), size);
        if (late)
            loggers.front()->faults().lateLastByte = LoggerFaults::LateLastByte{'r', 13s, 1000};
        Road road;
        const auto start = clock.now();
        EXPECT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        road.batteryTest = clock.now() - start;
        download();
        program("DOCK");
        for (auto& logger : loggers) {
            const std::vector<LoggerEmulator::StreamTimes> streams = logger->streamTimes();
            road.downloaded.push_back(streams.empty() || !streams.back().allSent
                                          ? std::nullopt
                                          : std::optional<Duration>(*streams.back().allSent - start));
            road.setUp.push_back(logger->lastSetUpAt() ? std::optional<Duration>(*logger->lastSetUpAt() - start)
                                                   : std::nullopt);
        }
        return road;
    };
    const auto seconds = [](Duration d) { return std::chrono::duration<double>(d).count(); };
    for (unsigned size : {3u, 8u}) {
        SCOPED_TRACE(::testing::Message() << "a dock of " << size);
        const Road clean = dockRoad(size, false);
        const Road late = dockRoad(size, true);
        ASSERT_EQ(late.setUp.size(), size);
        EXPECT_LT(loggers.front()->faults().lateLastByte->replies, 1000) << "the fault did not come into play";
        const Duration firstReply =
            std::max(Duration::zero(), Duration(BatteryTest::kReplyTimeLimit) - clean.batteryTest);
        for (std::size_t n = 1; n < size; ++n) {
            SCOPED_TRACE(::testing::Message() << "the neighbour in slot " << n + 1);
            ASSERT_TRUE(clean.downloaded[n] && clean.setUp[n]) << "the clean dock's logger did not come through";
            ASSERT_TRUE(late.downloaded[n]) << "not downloaded";
            ASSERT_TRUE(late.setUp[n]) << "not set up";
            EXPECT_LT(*late.downloaded[n], *clean.downloaded[n] + firstReply + 1s)
                << "download ended at " << seconds(*late.downloaded[n]) << " s against "
                << seconds(*clean.downloaded[n]);
            EXPECT_LT(*late.setUp[n], *clean.setUp[n] + firstReply + 1s)
                << "set up at " << seconds(*late.setUp[n]) << " s against " << seconds(*clean.setUp[n]);
        }
        // The late logger: downloaded once its line is quiet, never set up on a battery nobody
        // read.
        const LoggerEmulator& faulty = *loggers.front();
        EXPECT_FALSE(late.setUp.front().has_value());
        EXPECT_NE(faulty.memory(), nullptr);
        EXPECT_TRUE(late.downloaded.front().has_value());
        EXPECT_TRUE(faulty.state().downloadedMark);
    }
}

// A battery that reads anything from 207 to 213, reading after reading: a reply of 210 or more is no
// reading, and the connection, which takes a voltage only from replies that agree, finds none that
// do and leaves the battery unread. The battery test then gathers twenty valid readings and judges
// them by the rule: that verdict is the battery's, and the logger is set up on it as its clean twin
// is, alone or in a dock of three.
TEST_F(BatteryTwinsRoad, ABatteryTheTestJudgedIsSetUpThoughTheConnectionHadNoTwoRepliesAlike)
{
    struct Case {
        LoggerFamily family;
        bool inDock;
    };
    const Case cases[] = {
        {LoggerFamily::MK4, false},    {LoggerFamily::Micro, false}, {LoggerFamily::MK4Plus, false},
        {LoggerFamily::MK4, true},     {LoggerFamily::Micro, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family)
                                          << (c.inDock ? ", in a dock of three" : ", alone"));
        plugTwinsAloneOrInADockOfThree(c.family, 190, c.inDock);
        LoggerEmulator& faulty = *loggers[0];
        faulty.state().battery = 210;
        faulty.state().batteryJitter = 3;
        connect();
        ASSERT_EQ(devices().size(), c.inDock ? 3u : 2u);
        AttachedDevice& device = deviceOf(faulty);
        AttachedDevice& twin = deviceOf(*loggers[1]);
        ASSERT_TRUE(device.batteryUnread) << "the connection confirmed the battery's voltage";
        log::ScopedObserver observer;
        testBatteries();
        ASSERT_GE(device.batteryTestReadings.size(), BatteryTest::kReadingsToJudge);
        for (std::uint8_t reading : device.batteryTestReadings) {
            EXPECT_GE(reading, 207) << "a reading the logger never sent";
            EXPECT_LT(reading, CR_ReadBattery::kFirstInvalidReading) << "a reading the logger never sent";
        }
        EXPECT_TRUE(device.getBatteryConnected());
        EXPECT_TRUE(twin.getBatteryConnected());
        EXPECT_FALSE(device.batteryUnread) << "judged by the test, and still unread";
        expectTheTwinsRoad(device, twin, "JUDGED");
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
    }
}

// One reply of the battery test torn on the line, once: its first byte comes, its last never does.
// The rest of it is waited for as long as the command frame would wait for a reply, and the logger
// is asked again: it gives its twenty readings as its clean twin does, and nothing the torn reply
// still owed fails its download or its set-up, alone or in a dock of three.
TEST_F(BatteryTwinsRoad, ABatteryReplyTornOnceIsAskedAgain)
{
    constexpr std::uint8_t kBattery = 190;
    struct Case {
        LoggerFamily family;
        bool inDock;
    };
    const Case cases[] = {
        {LoggerFamily::MK4, false},    {LoggerFamily::Micro, false}, {LoggerFamily::MK4Plus, false},
        {LoggerFamily::MK4, true},     {LoggerFamily::Micro, true},  {LoggerFamily::MK4Plus, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family)
                                          << (c.inDock ? ", in a dock of three" : ", alone"));
        plugTwinsAloneOrInADockOfThree(c.family, kBattery, c.inDock);
        LoggerEmulator& faulty = *loggers[0];
        connect();
        ASSERT_EQ(devices().size(), c.inDock ? 3u : 2u);
        AttachedDevice& device = deviceOf(faulty);
        AttachedDevice& twin = deviceOf(*loggers[1]);
        faulty.faults().cutReplyOnce = LoggerFaults::CutReply{CR_ReadBattery::kCommand, 1};
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_FALSE(faulty.faults().cutReplyOnce.has_value()) << "the fault did not come into play";
        EXPECT_EQ(device.batteryTestReadings, twin.batteryTestReadings);
        EXPECT_EQ(twin.batteryTestReadings, std::vector<std::uint8_t>(BatteryTest::kReadingsWanted, kBattery));
        EXPECT_TRUE(device.getBatteryConnected());
        EXPECT_FALSE(device.batteryUnread);
        expectTheTwinsRoad(device, twin, "TORN");
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
    }
}

// Every battery reply of a logger comes 15 s after its question, later than the test waits for
// one: the logger gives no reading, and its battery is not judged (it is not set up, but tried
// again). Its line owes those replies to the download, which waits for them while the others
// stream and then gives them up: the logger is downloaded once its line is quiet, beside its clean
// twin alone or in a dock of three, and the others are downloaded and set up as they would be.
TEST_F(BatteryTwinsRoad, ALoggerWhoseBatteryRepliesComeLateIsDownloadedOnceItsLineIsQuiet)
{
    constexpr auto kLate = 15s;
    struct Case {
        LoggerFamily family;
        bool inDock;
        bool wholeReplyLate;  // else only its last byte
    };
    const Case cases[] = {
        {LoggerFamily::MK4, false, true},  {LoggerFamily::Micro, false, false}, {LoggerFamily::MK4Plus, true, true},
        {LoggerFamily::MK4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family)
                                          << (c.inDock ? ", in a dock of three" : ", alone")
                                          << (c.wholeReplyLate ? ", every reply late" : ", every last byte late"));
        plugTwinsAloneOrInADockOfThree(c.family, 190, c.inDock);
        LoggerEmulator& faulty = *loggers[0];
        connect();
        ASSERT_EQ(devices().size(), c.inDock ? 3u : 2u);
        AttachedDevice& device = deviceOf(faulty);
        AttachedDevice& twin = deviceOf(*loggers[1]);
        if (c.wholeReplyLate)
            faulty.faults().replyTimes[CR_ReadBattery::kCommand] = kLate;
        else
            faulty.faults().lateLastByte = LoggerFaults::LateLastByte{CR_ReadBattery::kCommand, kLate, 1000};
        log::ScopedObserver observer;
        testBatteries();
        EXPECT_GT(faulty.requestsTaken(CR_ReadBattery::kCommand), 0u) << "the fault did not come into play";
        EXPECT_EQ(twin.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
        EXPECT_TRUE(device.batteryUnread);
        download();
        for (AttachedDevice* held : devices())
            EXPECT_EQ(held->getDownloadState(), DL_STATE_SUCCESSFUL) << held->getSerialNumber();
        EXPECT_EQ(bytesAfterHeaderOf(device), bytesAfterHeaderOf(twin));
        EXPECT_TRUE(faulty.state().downloadedMark);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "its line still owes"));
        // It waited for its line while the others streamed, not they for it.
        ASSERT_FALSE(faulty.streamTimes().empty());
        for (const auto& logger : loggers) {
            if (logger.get() == &faulty)
                continue;
            const std::vector<LoggerEmulator::StreamTimes> streams = logger->streamTimes();
            ASSERT_FALSE(streams.empty());
            ASSERT_TRUE(streams.back().allSent.has_value());
            EXPECT_LE(*streams.back().allSent, faulty.streamTimes().front().requested);
        }
        const auto setupBefore = faulty.state().setupNumber;
        program("LATE");
        for (AttachedDevice* held : devices()) {
            if (held != &device) {
                EXPECT_EQ(held->getProgrammingState(), PROG_STATE_SUCCESS) << held->getSerialNumber();
            }
        }
        EXPECT_NE(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_EQ(faulty.state().setupNumber, setupBefore);
    }
}
}  // namespace
}  // namespace kiv
