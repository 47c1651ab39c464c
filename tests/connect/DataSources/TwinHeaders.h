#pragma once
// A faulty logger's recording against that of its twin: the same recording on a clean line.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/parse/DatxHeader.h"

namespace kiv::testing_support {

// What the recording-information commands store, as far as a shifted or garbled byte would change it.
inline void expectSameRecordingInformation(const DatxHeader& h, const DatxHeader& twin)
{
    EXPECT_EQ(h.startMode, twin.startMode);
    EXPECT_EQ(h.setupDurationBlocks, twin.setupDurationBlocks);
    EXPECT_EQ(h.sampleRate, twin.sampleRate);
    EXPECT_EQ(h.bitResolution, twin.bitResolution);
    EXPECT_EQ(h.rangeCode, twin.rangeCode);
    EXPECT_EQ(h.compression, twin.compression);
    EXPECT_EQ(h.stopSector, twin.stopSector);
    // The dates come from the two loggers' clocks, which were set from the PC's a moment apart
    // and may be read a second apart.
    EXPECT_LE(std::llabs(h.startDateTime.secondsUntil(twin.startDateTime)), 1);
    EXPECT_LE(std::llabs(h.stopDateTime.secondsUntil(twin.stopDateTime)), 1);
    EXPECT_EQ(h.stopReason, twin.stopReason);
    EXPECT_EQ(h.ledFlashCount, twin.ledFlashCount);
    EXPECT_EQ(h.statusByte, twin.statusByte);
    EXPECT_EQ(h.setupStartOffsetSeconds, twin.setupStartOffsetSeconds);
}

// The same, with what the device information and the rest of the header block carry.
inline void expectSameHeader(const DatxHeader& h, const DatxHeader& twin)
{
    expectSameRecordingInformation(h, twin);
    EXPECT_EQ(h.firmwareVersion, twin.firmwareVersion);
    EXPECT_EQ(h.deviceCode, twin.deviceCode);
    EXPECT_EQ(h.deviceType, twin.deviceType);
    EXPECT_EQ(h.dataLayout, twin.dataLayout);
    EXPECT_EQ(h.fileCode, twin.fileCode);
    EXPECT_EQ(h.startSector, twin.startSector);
    EXPECT_EQ(h.setupNumber, twin.setupNumber);
}

}  // namespace kiv::testing_support
