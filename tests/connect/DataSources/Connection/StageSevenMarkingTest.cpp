// Stage 7 marks and names every logger that its device-information commands leave without an
// answer: the one that stops answering, once per command, and the one it could not ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using namespace testing_support;

// The order counts: firstUnanswered is an index into this list, and the test expects each entry
// from there on to time out as well.
const std::vector<std::string> kDescriptions = {"reading device time", "reading device compatibility",
                                                "reading battery", "reading serial number"};

class StageSevenMarking : public LinkFixture {};

TEST_F(StageSevenMarking, EveryCommandNamesTheLoggerItGotNoAnswerFrom)
{
    struct Case {
        const char* name;
        bool badBattery;  // answers, but with a reading out of range, instead of falling silent
        std::size_t firstUnanswered;  // index into kDescriptions
    };
    // With index 2 the time and compatibility commands are answered, while battery and serial
    // number give one line each, so two lines in total; the silent logger gives four.
    const Case cases[] = {{"silent", false, 0}, {"battery out of range", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        // Only after unplugAll, because the ports were given plain pointers to these loggers.
        // Emptying the list also makes loggers[1] the middle logger of this round again.
        loggers.clear();
        log.clear();
        plugLoggers(3);
        connectUpTo(2);
        // The fault is set after the handshake of stage 2, so the logger connects normally and
        // fails only in stage 7.
        if (c.badBattery)
            loggers[1]->state().battery = 210;
        else
            loggers[1]->faults().silent = true;
        manager->connectAllStage7_KIVDeviceInfo();

        const std::string failing = deviceAt(1).getSerialNumber();
        EXPECT_TRUE(deviceAt(1).connectionFailed);
        for (std::size_t i = 0; i < kDescriptions.size(); ++i) {
            SCOPED_TRACE(kDescriptions[i]);
            EXPECT_EQ(countLines("Device " + failing + " timed out on " + kDescriptions[i]),
                      i >= c.firstUnanswered ? 1 : 0);
        }
        // The total over all loggers shows that no line names a neighbour, which the counts for
        // the failing serial alone would miss.
        EXPECT_EQ(countLines("timed out on"), int(kDescriptions.size() - c.firstUnanswered));
        for (int i : {0, 2}) {
            EXPECT_TRUE(deviceAt(i).getDeviceInfoRead()) << i;
            EXPECT_FALSE(deviceAt(i).connectionFailed) << i;
        }
    }
}

TEST_F(StageSevenMarking, RecordingLoggerIsMarkedAndNamedForEachCommand)
{
    plugLogger();
    // Set before connecting, so that the held device already reports the recording when stage 7
    // starts; the assertion below makes sure of it.
    plugLogger().state().activelyRecording = true;
    connectUpTo(2);
    ASSERT_TRUE(deviceAt(1).getActivelyRecording());
    manager->connectAllStage7_KIVDeviceInfo();

    EXPECT_TRUE(deviceAt(0).getDeviceInfoRead());
    EXPECT_FALSE(deviceAt(0).connectionFailed);
    EXPECT_TRUE(deviceAt(1).connectionFailed);
    EXPECT_FALSE(deviceAt(1).getDeviceInfoRead());
    const std::string recording = deviceAt(1).getSerialNumber();
    for (const std::string& description : kDescriptions)
        EXPECT_EQ(countLines("Device " + recording + " timed out on " + description), 1) << description;
    // Four descriptions with one line each for the recording logger account for the whole total,
    // so the idle logger has none.
    EXPECT_EQ(countLines("timed out on"), 4);
}

}  // namespace
}  // namespace kiv
