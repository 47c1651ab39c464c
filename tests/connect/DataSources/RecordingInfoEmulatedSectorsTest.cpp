/*
 * Feeds sectors encoded by a logger emulator straight into RecordingInfo, without a link or a
 * download, and compares what comes out with what the emulator says it put in. Each case sets
 * firmware, bit resolution and payload on both sides: on the emulator before it records, and in
 * the device header and recording entry before the first sector is stored. Sample bytes and counts
 * are checked as the sectors go in, the sensor values sector by sector afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "connect/DataSources/AttachedDeviceList_MK4Plusses.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/AttachedDeviceList_Micros.h"
#include "connect/DataSources/AttachedDeviceList_mK3s.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxFileParser.h"
#include "emulation/emulator/LoggerEmulator.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

// One logger set-up and what its decoding is expected to yield. The name becomes part of the
// test's name, so it must be unique and made of letters, digits and underscores.
struct EmulatedCase {
    const char* name;
    LoggerFamily family;
    int firmware;
    std::uint8_t bits;
    bool extended;
    // Whether the decoded temperature is compared with the emulator's. False means that it is not
    // looked at, not that it must be absent.
    bool temperature;
    // Whether the decoding counts the logger's samples: of an 8-bit sector that interleaves
    // magnetometer groups it counts every group, those among runs too.
    bool countsTheSamples = true;
};

class EmulatedSectors : public testing::TestWithParam<EmulatedCase> {};

// Makes the device list whose devices decode the family's sectors. MK4Plus, LapTAC and ROQ leave
// the switch and share the return below it. With no default label, a compiler can warn when a
// family added later is not named here.
std::unique_ptr<AttachedDeviceList> listOf(LoggerFamily family)
{
    switch (family) {
    case LoggerFamily::Micro:
        return std::make_unique<AttachedDeviceList_Micros>();
    case LoggerFamily::MK4:
        return std::make_unique<AttachedDeviceList_MK4s>();
    case LoggerFamily::mK3:
        return std::make_unique<AttachedDeviceList_mK3s>();
    case LoggerFamily::MK4Plus:
    case LoggerFamily::LapTAC:  // summary pages: not accelerometer sectors
    case LoggerFamily::ROQ:
        break;
    }
    return std::make_unique<AttachedDeviceList_MK4Plusses>();
}

// The logger emulator encodes its sectors from its own reading of the formats; decoding
// them here must give back what it put in.
TEST_P(EmulatedSectors, DecodeToWhatTheLoggerRecorded)
{
    const EmulatedCase& c = GetParam();
    auto logger = emulator::LoggerEmulator::create(c.family, 4321, 2);
    logger->setFirmwareVersion(c.firmware);
    // Starts from the logger's own parameters, so that only the resolution and the payload differ
    // from its defaults. Firmware and parameters must be in place before loadRecording, because
    // the sector format follows from both.
    emulator::RecordingParameters params = logger->recordingParameters();
    params.bits = c.bits;
    params.extendedPayload = c.extended;
    logger->setRecordingParameters(params);
    emulator::RecordingSpec spec;
    spec.script.move(30, emulator::Posture::Standing).still(90, emulator::Posture::LyingBack).move(20,
        emulator::Posture::Sitting);
    const emulator::RecordingMemory& memory = logger->loadRecording(spec);

    // The list is a temporary and is gone after this statement, while the device lives on under
    // its own pointer.
    std::unique_ptr<AttachedDevice> device = listOf(c.family)->createDevice();
    // Nothing is read over a link here, so the header gets by hand what the decoding depends on.
    // It has to happen before setup, which copies these values into the entry.
    device->updateHeader([&](DatxHeader& header) {
        header.firmwareVersion = c.firmware;
        header.extendedPayload = c.extended;
    });
    RecordingInfo& info = device->getRecordingInfo();
    info.setup(device->getHeader());
    // The resolution belongs to the recording and not to the device, so it is set on the entry
    // that setup has just made.
    info.getHeader(0).bitResolution = c.bits;

    // The last sector is filled up with erased bytes, which count as samples too: the
    // counts agree up to the sector before it.
    std::vector<std::uint8_t> expectedData;
    std::uint32_t recordedSamples = 0;
    // stopSector() is the last sector written, so the loop includes it.
    for (std::uint32_t n = 0; n <= memory.stopSector(); ++n) {
        const auto sector = memory.sector(n);
        info.storeSector(0, sector);
        const std::size_t payload = memory.format().payloadBytes;
        // Only the leading payload bytes are samples; the rest of the sector holds the sensor
        // values and must not turn up in rawData.
        expectedData.insert(expectedData.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(payload));
        recordedSamples += memory.sampleCountOf(n);
        if (c.countsTheSamples && n < memory.stopSector()) {
            EXPECT_EQ(info.getSampleCount(0), recordedSamples) << "sector " << n;
        }
    }
    EXPECT_EQ(info.getRecording(0).getDataSection().rawData, expectedData);
    // Not an equality, since the erased bytes that fill up the last sector are counted too.
    EXPECT_GE(info.getSampleCount(0), memory.signal().sampleCount());

    const DatxSensorData& sensors = info.getRecording(0).getSensorData();
    // An ASSERT, because the loop below indexes these vectors without a bounds check.
    ASSERT_EQ(sensors.ledFlashCounter.size(), memory.sectorCount());
    for (std::uint32_t n = 0; n < memory.sectorCount(); ++n) {
        const emulator::SectorSensors expected = memory.sensors(n);
        EXPECT_EQ(sensors.ledFlashCounter[n], expected.ledFlashCounter) << "sector " << n;
        EXPECT_EQ(sensors.batteryValue[n], expected.batteryByte) << "sector " << n;
        if (c.temperature) {
            // at() throws if a temperature is missing, where plain indexing would read past the
            // end.
            EXPECT_EQ(sensors.temperatureValue.at(n), expected.temperature) << "sector " << n;
        }
        if (c.extended) {
            EXPECT_EQ(sensors.magnetometer.at(n),
                      (std::array<std::int32_t, 3>{expected.magX, expected.magY, expected.magZ}))
                << "sector " << n;
            EXPECT_EQ(sensors.barometerInteger.at(n), expected.barometerInteger) << "sector " << n;
            EXPECT_EQ(sensors.barometerFraction.at(n), expected.barometerFraction) << "sector " << n;
        }
    }
    // The payload flag alone decides on the magnetometer: without it no sector may leave a value,
    // whatever the firmware.
    if (!c.extended) {
        EXPECT_TRUE(sensors.magnetometer.empty());
    }
}

// The MK4Plus firmwares lie on either side of two thresholds. Below 946 there is no temperature,
// which is why 940 expects none although its payload is extended; at 960 the extended 10-bit
// sectors interleave magnetometer groups, at 950 they do not.
INSTANTIATE_TEST_SUITE_P(Families, EmulatedSectors,
                         testing::Values(EmulatedCase{"Micro8bit", LoggerFamily::Micro, 452, 8, false, false},
                                         EmulatedCase{"Micro10bit", LoggerFamily::Micro, 452, 10, false, false},
                                         EmulatedCase{"MK4_8bit", LoggerFamily::MK4, 600, 8, false, false},
                                         EmulatedCase{"MK4_10bitTemperature", LoggerFamily::MK4, 626, 10, false,
                                                      true},
                                         // 8-bit sectors have no room for a temperature; the
                                         // record still takes bytes 250-251 as one.
                                         EmulatedCase{"MK4Plus8bit", LoggerFamily::MK4Plus, 950, 8, false, false},
                                         EmulatedCase{"MK4Plus10bit", LoggerFamily::MK4Plus, 950, 10, false, true},
                                         EmulatedCase{"MK4PlusExtended", LoggerFamily::MK4Plus, 950, 10, true,
                                                      true},
                                         EmulatedCase{"MK4PlusMagnetometer", LoggerFamily::MK4Plus, 960, 10, true,
                                                      true},
                                         // Set up elsewhere with the extended payload at 8 bits: the
                                         // sensor bytes stand behind the samples all the same.
                                         EmulatedCase{"MK4Plus8bitExtended", LoggerFamily::MK4Plus, 950, 8, true,
                                                      true},
                                         EmulatedCase{"MK4Plus8bitMagnetometer", LoggerFamily::MK4Plus, 960, 8,
                                                      true, true, false},
                                         EmulatedCase{"mK3_8bit", LoggerFamily::mK3, 310, 8, false, false},
                                         EmulatedCase{"MK4PlusOldFirmware", LoggerFamily::MK4Plus, 940, 10, true,
                                                      false}),
                         [](const testing::TestParamInfo<EmulatedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kiv
