#pragma once
// Headers and header blocks made by code for the recording-file tests.

#include "core/parse/DatxHeader.h"

#include <cstdint>
#include <vector>

namespace kiv::test {

// A header of a three-axis 10-bit logger with every stored field set, its derived fields
// consistent, so that encoding and decoding give it back unchanged.
inline DatxHeader fullHeader()
{
    DatxHeader h;
    h.deviceType = 9;
    h.deviceCode = 18;
    h.altSerialPrefix = true;
    h.serialKnown = true;
    h.serialDigits = {3, 1, 2, 3, 4};
    h.firmwareVersion = 950;
    h.versionText = "v8.11.5.93";
    h.parseVersionString();
    h.auxText1 = "FT12ABCD";
    h.fileCode = "F0000123";
    h.auxText2 = "sixteen-chars-ok";
    h.auxText3 = "download-identifier-0001";
    h.setupStartOffsetSeconds = 0x123456;
    h.ledFlashCount = 0x012345;
    h.ledFlashCountValid = true;
    h.setupDurationBlocks = 0x00ABCD;
    h.dataLayout = 3;
    h.bitResolution = 10;
    h.sampleRate = 20;
    h.setupNumber = 4321;
    h.startDateTime = DateTime(2021, 3, 7, 9, 5, 1);
    h.stopDateTime = DateTime(2021, 3, 14, 18, 30, 59);
    h.startMode = 2;
    h.stopReason = 64;
    h.startSector = 0x010203;
    h.stopSector = 0x040506;
    h.recordingStatusA = 0xA1;
    h.statusByte = 160;
    h.lastSectorFlag = true;
    h.infoFlag = true;
    h.compression = 3;
    h.rangeCode = 1;
    h.payloadBytesPerSector = 240;
    h.lastSectorWordA = 0xBEEF;
    h.lastSectorWordB = 0x1234;
    h.recordingStatusB = 0xB2;
    h.watchdogCount = 7;
    h.accelStuck = true;
    h.timeBaseSeconds = 0x89ABCDEF;
    h.startOffsetSeconds = 0x01020304;
    h.stopOffsetSeconds = 0x05060708;
    h.downloadDateTime = DateTime(2021, 3, 15, 8, 0, 0);
    h.sectorCount = 0x0506 - 0x0203 + 1;
    h.extendedPayload = true;
    h.setupHistoryBlock.assign(256, 0);
    // One used entry: index 2, 100 seconds after 2004-01-01 (wrapped to recent years on
    // decoding), value 12, bytes 7-9.
    const std::uint8_t entry[] = {2, 100, 0, 0, 0, 12, 0, 7, 8, 9};
    std::copy(std::begin(entry), std::end(entry), h.setupHistoryBlock.begin() + 96);
    h.decodeSetupHistory();
    h.updateSampleCount();
    return h;
}

inline std::vector<std::uint8_t> encoded(const DatxHeader& h)
{
    std::vector<std::uint8_t> block(DatxHeader::kBlockLength, 0);
    h.encodeBlock(block);
    return block;
}

}  // namespace kiv::test
