/*
 * Feeds made-up accelerometer readings to AccelValuesTest and checks the verdicts it leaves on the
 * device. deviceRecording() builds a device whose recording header carries the bit resolution and
 * range code and whose accelReadings hold the samples. checkForInvalidAccelerations() then judges
 * the readings, sets the device's flags and current value, and logs warnings that a ScopedObserver
 * collects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AccelValuesTest.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {
namespace {

std::unique_ptr<AttachedDevice> deviceRecording(int bits, int rangeCode, std::vector<AccelTriple> readings)
{
    AttachedDeviceList_MK4s list;
    std::unique_ptr<AttachedDevice> device = list.createDevice();
    // setup() runs before header 0 is changed, so the values set below are the ones the check
    // meets.
    device->getRecordingInfo().setup(device->getHeader());
    DatxHeader& header = device->getRecordingInfo().getHeader(0);
    header.bitResolution = bits;
    header.rangeCode = rangeCode;
    device->accelReadings = std::move(readings);
    return device;
}

TEST(AccelValuesTest, MagnitudeFollowsResolutionAndRange)
{
    // Raw values are offsets from mid scale, 128 at 8 bits and 512 at 10. Range code 0 has 64
    // counts per g at 8 bits, so 192 is (192 - 128) / 64 = 1 g; codes 1 and 2 have 32 and 16, and
    // -1 gives the same result as 2. Ten bits multiply the counts by four.
    struct Case {
        std::array<std::uint16_t, 3> raw;
        int bits, rangeCode;
        float g;
    };
    const Case cases[] = {
        {{128, 128, 192}, 8, 0, 1.0f},     {{512, 512, 512}, 10, 0, 0.0f},   {{512, 512, 768}, 10, 0, 1.0f},
        {{128, 128, 144}, 8, 1, 0.5f},     {{128, 128, 144}, 8, 2, 1.0f},    {{128, 128, 144}, 8, -1, 1.0f},
        {{128, 128, 160}, 8, 1, 1.0f},     {{512, 512, 576}, 10, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw[2] << " " << c.bits << " " << c.rangeCode);
        EXPECT_NEAR(AccelValuesTest::magnitude(c.raw, c.bits, c.rangeCode), c.g, 1e-5);
    }
    // x = y = 1.906 g, z = -1.844 g at 8 bits and +/-2 g.
    EXPECT_NEAR(AccelValuesTest::magnitude({250, 250, 10}, 8, 0), 3.27f, 0.01f);
}

TEST(AccelValuesTest, FlagsStuckOrImplausibleAccelerometers)
{
    // "same" means that the three axes of a reading agree, not that successive readings do: three
    // identical readings at rest raise nothing. Every reading must be of the kind, so {9, 9, 9}
    // among high ones sets neither flag. Equal axes go before high magnitude: 254 on each axis is
    // about 3.4 g, yet only "same" is set. Two readings are too few for a verdict.
    struct Case {
        const char* name;
        std::vector<AccelTriple> readings;
        int bits, rangeCode;
        bool same, invalid, stored;
    };
    const AccelTriple rest{128, 128, 192};
    const AccelTriple high{250, 250, 10};
    const Case cases[] = {
        {"stuck at mid scale", {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}}, 8, 0, true, false, true},
        {"stuck at full scale is not high", {{254, 254, 254}, {254, 254, 254}, {254, 254, 254}}, 8, 0, true, false, true},
        {"at rest", {rest, rest, rest}, 8, 0, false, false, true},
        {"all high", {high, high, high}, 8, 0, false, true, true},
        {"three high and one at rest", {high, high, high, rest}, 8, 0, false, false, true},
        {"stuck and high mixed", {{9, 9, 9}, high, high}, 8, 0, false, false, true},
        {"at rest for 2 g is 4 g at 8 g", {rest, rest, rest}, 8, 2, false, true, true},
        {"10-bit at rest", {{512, 512, 768}, {512, 520, 768}, {510, 512, 770}}, 10, 0, false, false, true},
        {"two readings only", {high, high}, 8, 0, false, false, false},
        {"six readings of two passes", {rest, rest, rest, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 8, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = deviceRecording(c.bits, c.rangeCode, c.readings);
        log::ScopedObserver logs;
        AccelValuesTest::checkForInvalidAccelerations(*device);
        EXPECT_EQ(device->getAccelAxesSameValue(), c.same);
        EXPECT_EQ(device->getInvalidAccelValues(), c.invalid);
        // The first reading becomes the current value; with only two readings it keeps its
        // default.
        const AccelTriple expected = c.stored ? c.readings.front() : AccelTriple{};
        EXPECT_EQ(device->getAccelCurrent(), expected);
        EXPECT_EQ(logs.contains(log::Level::WARNING, "Same acceleration values: "), c.same);
        EXPECT_EQ(logs.contains(log::Level::WARNING, "Connection VM invalid"), c.invalid);
    }
}

TEST(AccelValuesTest, WarningLinesNameTheReadings)
{
    auto stuck = deviceRecording(8, 0, {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}});
    log::ScopedObserver logs;
    AccelValuesTest::checkForInvalidAccelerations(*stuck);
    EXPECT_EQ(logs.texts(), std::vector<std::string>{"Same acceleration values: 128, 128, 128"});

    // All four readings are high, but only the first three are listed after the heading line.
    // Those three permute the same axis values, so each has the same magnitude, about 3.27 g.
    auto broken = deviceRecording(8, 0, {{250, 250, 10}, {10, 250, 250}, {250, 10, 250}, {250, 250, 11}});
    logs.clear();
    AccelValuesTest::checkForInvalidAccelerations(*broken);
    const std::vector<std::string> lines = logs.texts();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Connection VM invalid");
    EXPECT_EQ(lines[1].rfind("VM invalid: 250, 250, 10 (3.2", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("VM invalid: 10, 250, 250 (3.2", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("VM invalid: 250, 10, 250 (3.2", 0), 0u) << lines[3];
}

TEST(AccelValuesTest, FlagsAreNeverCleared)
{
    // Readings at rest raise neither flag, so the two set here stay true only if the check never
    // resets them.
    auto device = deviceRecording(8, 0, {{128, 128, 192}, {128, 128, 192}, {128, 128, 192}});
    device->accelAxesSameValue = true;
    device->invalidAccelValues = true;
    AccelValuesTest::checkForInvalidAccelerations(*device);
    EXPECT_TRUE(device->getAccelAxesSameValue());
    EXPECT_TRUE(device->getInvalidAccelValues());
}

}  // namespace
}  // namespace kiv
