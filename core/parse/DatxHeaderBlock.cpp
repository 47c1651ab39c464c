// Encoding of DatxHeader into the header block and back.
#include "core/parse/ByteFields.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/HeaderBlockLayout.h"
#include "core/parse/LoggerModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kiv {

namespace hb = header_block;

namespace {

constexpr const char* kHeaderMarker = "header";
constexpr const char* kHeaderEndMarker = "header end";
constexpr std::uint8_t kFill = 0xFF;
constexpr int kCenturyBase = 2000;
constexpr int kLegacyYearBase = 1980;
// Legacy ".dat" files count start years above 2010, and stop and download year bytes from
// this limit on, from 1980.
constexpr int kLegacyStartYearLimit = 2010;
constexpr int kLegacyYearByteLimit = 31;
// Encoding the year as (year + 48) mod 256 is year - 2000 for the years 2000-2255.
constexpr int kYearByteOffset = 48;
constexpr int kTenBitFlag = 0x80;
constexpr int kTenBitResolution = 10;
constexpr int kEightBitResolution = 8;
constexpr int kFallbackSampleRate = 20;
constexpr int kMaxSampleRate = 80;
constexpr DateTime kSetupHistoryEpoch{2004, 1, 1, 0, 0, 0};
// Setup-history times wrap; they are moved forward by this many seconds until they lie
// within six years of now.
constexpr int kSetupHistoryWrapSeconds = 0x0FFFFFFF;
constexpr int kSetupHistoryMaxAgeYears = 6;
constexpr int kSetupHistoryValueScale = 5;

// Codes outside these lists are stored as -1 when a block is decoded, so a new code has to be
// added here before it survives reading.
constexpr int kKnownDeviceTypes[] = {0, 3, 4, 5, 6, 7, 8, 9};
constexpr int kKnownStartModes[] = {0, 1, 2};
constexpr int kKnownStopReasons[] = {0, 2, 3, 64, 128, 255};
constexpr int kKnownRangeCodes[] = {0, 1, 2};
// Device types whose range byte carries the 10-bit flag.
constexpr int kTenBitFlagDeviceTypes[] = {4, 7, 9};

template <std::size_t N>
bool isOneOf(int value, const int (&accepted)[N])
{
    return std::find(std::begin(accepted), std::end(accepted), value) != std::end(accepted);
}

template <std::size_t N>
int acceptedOr(int value, const int (&accepted)[N], int fallback)
{
    return isOneOf(value, accepted) ? value : fallback;
}

// This and the two readers below check no bounds. decodeBlock makes sure of at least 1023 bytes,
// and decodeSetupHistory of a whole entry, before they are used.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return bytes::u16le(b.data() + at);
}

std::uint32_t le24(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return bytes::u24le(b.data() + at);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return bytes::u32le(b.data() + at);
}

// Lowest byte first, so 0x012345 in three bytes is 45 23 01. Bits that do not fit in the given
// bytes are cut off without notice; the byte count must not exceed four, the width of the value.
void putLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The text ends at the first zero byte or, in a field filled to its last byte, at the field's
// length, so no terminator is needed.
std::string textAt(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t length)
{
    const auto begin = b.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(length), 0);
    return std::string(begin, end);
}

// Longer text is cut to the field. Shorter text gets neither padding nor terminator, so the bytes
// after it must already be zero for textAt to read it back unchanged.
void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text, std::size_t length)
{
    std::memcpy(b.data() + at, text.data(), std::min(text.size(), length));
}

bool flag(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] == 1;
}

// Writes result only on failure, so the caller sets it to ok beforehand. The start marker and its
// 0xFF fill are tested first, so a block lacking both markers reports 5, not 6.
bool markersValid(const std::vector<std::uint8_t>& b, int& result)
{
    if (textAt(b, hb::kMarker, hb::kMarkerLength) != kHeaderMarker ||
        !std::all_of(b.begin() + hb::kMarkerFill, b.begin() + hb::kMarkerFill + hb::kMarkerFillLength,
                     [](std::uint8_t v) { return v == kFill; })) {
        result = DATX_STATUS_HEADER_INVALID;
        return false;
    }
    const bool lastByteOk = b.size() < DatxHeader::kBlockLength || b[hb::kLastByte] == 0 || b[hb::kLastByte] == kFill;
    if (textAt(b, hb::kEndMarker, hb::kEndMarkerLength) != kHeaderEndMarker || b[hb::kEndMarkerZero] != 0 ||
        !lastByteOk) {
        result = DATX_STATUS_HEADER_END_MISSING;
        return false;
    }
    return true;
}

// Copies the bytes unchecked, so month 0 or hour 255 can come out; start and stop are tested with
// isValidCalendarTime before use, while the download time is stored as read. The year is passed in
// because its byte follows different rules for different times.
DateTime timeAt(const std::vector<std::uint8_t>& b, std::size_t at, int year)
{
    DateTime t;
    t.year = year;
    t.month = b[at + hb::kMonth];
    t.day = b[at + hb::kDay];
    t.hour = b[at + hb::kHour];
    t.minute = b[at + hb::kMinute];
    t.second = b[at + hb::kSecond];
    t.millisecond = 0;
    return t;
}

void putTime(std::vector<std::uint8_t>& b, std::size_t at, const DateTime& t)
{
    b[at + hb::kHour] = static_cast<std::uint8_t>(t.hour);
    b[at + hb::kMinute] = static_cast<std::uint8_t>(t.minute);
    b[at + hb::kSecond] = static_cast<std::uint8_t>(t.second);
    b[at + hb::kDay] = static_cast<std::uint8_t>(t.day);
    b[at + hb::kMonth] = static_cast<std::uint8_t>(t.month);
    // 2024 + 48 is 2072, whose low byte is 24; reading adds 2000 again. Milliseconds have no byte
    // and are lost on writing.
    b[at + hb::kYear] = static_cast<std::uint8_t>(t.year + kYearByteOffset);
}

// Stop and download years of ".datx" files are read the way the encoder writes them; the
// 1980 pivot of legacy files would turn every year from 2031 on into 2011 and later.
int pivotYear(int yearByte, bool legacyYearRule)
{
    // Under the legacy rule byte 31 means 2011 while byte 30 still means 2030; in a ".datx" file
    // byte 31 is 2031.
    if (legacyYearRule && yearByte >= kLegacyYearByteLimit) {
        return yearByte + kLegacyYearBase;
    }
    return yearByte + kCenturyBase;
}

SetupHistoryEntry decodeEntry(const std::vector<std::uint8_t>& b, std::size_t at, int currentYear)
{
    SetupHistoryEntry entry;
    const std::uint32_t seconds = le32(b, at + hb::kEntrySeconds);
    // 0 and all ones both mark an entry without a time; it goes back with valid at 0 and nothing
    // else filled in.
    if (seconds == 0xFFFFFFFFu || seconds == 0) {
        entry.valid = 0;
        return entry;
    }
    entry.index = b[at + hb::kEntryIndex];
    DateTime t = kSetupHistoryEpoch;
    // A count above 2,147,483,647 does not fit an int, so it is added in two halves. An odd second
    // is lost: 3,000,000,001 is added as twice 1,500,000,000.
    const int half = static_cast<int>(seconds / 2);
    t.addSeconds(half);
    t.addSeconds(half);
    // Each step is about eight and a half years. With 2024 as the current year, a time at the
    // start of 2005 moves to 2013 and then to early 2022, where 2022 + 6 is no longer below 2024.
    // The result thus depends on the machine's clock.
    while (t.year + kSetupHistoryMaxAgeYears < currentYear) {
        t.addSeconds(kSetupHistoryWrapSeconds);
    }
    entry.setupTime = t;
    entry.scaledValue = static_cast<int>(le16(b, at + hb::kEntryValue)) * kSetupHistoryValueScale;
    entry.entryByte7 = b[at + hb::kEntryByte7];
    entry.entryByte8 = b[at + hb::kEntryByte8];
    entry.entryByte9 = b[at + hb::kEntryByte9];
    return entry;
}

}  // namespace

// Old contents go first, so a rejected block leaves a header of default values. The steps depend
// on their order: identity comes before sampling, which looks up the model and the logger's
// features; sampling and the flash count come before the times, which use the rate and may fall
// back on the flashes; start comes before stop, which is checked against it.
int DatxHeader::decodeBlock(const std::vector<std::uint8_t>& block, bool legacyYearRule)
{
    reset();
    if (block.size() < kLegacyBlockLength) {
        return DATX_STATUS_HEADER_INVALID;
    }
    int result = DATX_STATUS_OK;
    if (!markersValid(block, result)) {
        reset();
        return result;
    }
    decodeIdentity(block);
    decodeTexts(block);
    ledFlashCount = le24(block, hb::kLedFlashCount);
    // One byte of 0xFF among the three is enough to mark the count invalid; the count is stored
    // either way.
    ledFlashCountValid = block[hb::kLedFlashCount] != kFill && block[hb::kLedFlashCount + 1] != kFill &&
                         block[hb::kLedFlashCount + 2] != kFill;
    decodeSampling(block);
    decodeStartTime(block, legacyYearRule);
    decodeStopTime(block, legacyYearRule);

    startMode = acceptedOr(block[hb::kStartMode], kKnownStartModes, -1);
    stopReason = acceptedOr(block[hb::kStopReason], kKnownStopReasons, -1);
    infoFlag = block[hb::kInfoFlag] != 0;
    compression = block[hb::kCompression];
    // The top bit is the ten-bit flag, not part of the code: 0x82 is range code 2.
    rangeCode = acceptedOr(block[hb::kRange] & ~kTenBitFlag, kKnownRangeCodes, -1);

    decodeDownloadTime(block, legacyYearRule);
    decodeSectorsAndStatus(block);

    // The raw bytes are kept because encodeBlock writes them back, not the decoded list; a change
    // made only in setupHistory does not reach a written file.
    setupHistoryBlock.assign(block.begin() + hb::kSetupHistory,
                             block.begin() + hb::kSetupHistory + hb::kSetupHistoryLength);
    decodeSetupHistory();
    return DATX_STATUS_OK;
}

// A type or code that is not known becomes -1. serialKnown is set regardless, but
// getSerialNumberString still answers NO_SERIAL when the type is -1.
void DatxHeader::decodeIdentity(const std::vector<std::uint8_t>& b)
{
    deviceType = acceptedOr(b[hb::kDeviceType], kKnownDeviceTypes, -1);
    deviceCode = LoggerModels::isKnownDeviceCode(b[hb::kDeviceCode]) ? b[hb::kDeviceCode] : -1;
    altSerialPrefix = flag(b, hb::kAltSerialPrefix);
    serialDigits[0] = b[hb::kSerialHundredThousands];
    serialDigits[1] = b[hb::kSerialGroup1];
    serialDigits[2] = b[hb::kSerialGroup2];
    serialDigits[3] = b[hb::kSerialGroup3];
    serialDigits[4] = b[hb::kSerialGroup4];
    serialKnown = true;
    firmwareVersion = b[hb::kFirmwareLow] + b[hb::kFirmwareHigh] * 256;
}

void DatxHeader::decodeTexts(const std::vector<std::uint8_t>& b)
{
    versionText = textAt(b, hb::kVersionText, hb::kVersionTextLength);
    parseVersionString();
    auxText1 = textAt(b, hb::kAuxText1, hb::kAuxText1Length);
    fileCode = textAt(b, hb::kFileCode, hb::kFileCodeLength);
    auxText2 = textAt(b, hb::kAuxText2, hb::kAuxText2Length);
    auxText3 = textAt(b, hb::kAuxText3, hb::kAuxText3Length);
}

void DatxHeader::decodeSampling(const std::vector<std::uint8_t>& b)
{
    bitResolution = kEightBitResolution;
    const LoggerModel* model = LoggerModels::find(deviceCode);
    if (model && model->tenBitHeader) {
        bitResolution = kTenBitResolution;
    }
    // Either the model or, for the listed types, the flag makes it ten bits; for other types the
    // flag has no effect here.
    if (isOneOf(deviceType, kTenBitFlagDeviceTypes) && (b[hb::kRange] & kTenBitFlag) != 0) {
        bitResolution = kTenBitResolution;
    }
    dataLayout = model && model->singleAxis ? kSingleAxisLayout : kMultiAxisLayout;

    sampleRate = b[hb::kSampleRate];
    // sampleRate must leave here above 0, since decodeStopTime may divide by it: 0 and values
    // above 80, such as 255, become 20.
    if (sampleRate == 0 || sampleRate > kMaxSampleRate) {
        sampleRate = kFallbackSampleRate;
    }
    if (hasFeature(LoggerFeature::Magnetometer)) {
        sampleRate = kMagnetometerSampleRate;
    }
    setupNumber = static_cast<int>(le16(b, hb::kSetupNumber));
}

void DatxHeader::decodeStartTime(const std::vector<std::uint8_t>& b, bool legacyYearRule)
{
    const int yearByte = b[hb::kStartTime + hb::kYear];
    int year = yearByte + kCenturyBase;
    // The start year switches at byte 11, not 31: byte 10 is 2010 and byte 11 is 1991.
    if (legacyYearRule && year > kLegacyStartYearLimit) {
        year = yearByte + kLegacyYearBase;
    }
    const DateTime start = timeAt(b, hb::kStartTime, year);
    if (start.isValidCalendarTime()) {
        startDateTime = start;
        // No stop time is set yet, so the count stays 0 here; decodeStopTime counts again.
        updateSampleCount();
    }
}

void DatxHeader::decodeStopTime(const std::vector<std::uint8_t>& b, bool legacyYearRule)
{
    const int year = pivotYear(b[hb::kStopTime + hb::kYear], legacyYearRule);
    const DateTime stop = timeAt(b, hb::kStopTime, year);
    // A stop equal to the start is accepted and gives a length of 0; an earlier one is treated
    // like an invalid date.
    if (stop.isValidCalendarTime() && startDateTime.secondsUntil(stop) >= 0) {
        stopDateTime = stop;
        updateSampleCount();
        return;
    }
    // The logger left no usable stop: take the length from its LED flashes, one per 64 samples.
    const float r = static_cast<float>(sampleRate);
    // Rounds to whole seconds, where setStopTimeFromLedFlashes drops the fraction: 1003 flashes
    // are 64,192 samples, 3209.6 seconds at a rate of 20, so 3210 here. This path also sets
    // stopTimeDerived.
    setStopTimeFromDuration(static_cast<int>(std::round(std::round(ledFlashSamples()) / r)));
}

void DatxHeader::decodeDownloadTime(const std::vector<std::uint8_t>& b, bool legacyYearRule)
{
    const int year = pivotYear(b[hb::kDownloadTime + hb::kYear], legacyYearRule);
    downloadDateTime = timeAt(b, hb::kDownloadTime, year);
}

void DatxHeader::decodeSectorsAndStatus(const std::vector<std::uint8_t>& b)
{
    const int startLow16 = b[hb::kStartSectorLow] | (b[hb::kStartSectorMiddle] << 8);
    const int stopLow16 = b[hb::kStopSectorLow] | (b[hb::kStopSectorMiddle] << 8);
    // Both ends count: start 100 and stop 199 are 100 sectors.
    sectorCount = stopLow16 - startLow16 + 1;
    setupStartOffsetSeconds = le24(b, hb::kSetupStartOffset);
    setupDurationBlocks = le24(b, hb::kSetupDuration);
    startSector = static_cast<std::uint32_t>(startLow16) | (std::uint32_t{b[hb::kStartSectorHigh]} << 16);
    stopSector = static_cast<std::uint32_t>(stopLow16) | (std::uint32_t{b[hb::kStopSectorHigh]} << 16);
    lastSectorWordA = static_cast<std::uint16_t>(le16(b, hb::kLastSectorWordA));
    lastSectorWordB = static_cast<std::uint16_t>(le16(b, hb::kLastSectorWordB));
    recordingStatusA = b[hb::kRecordingStatusA];
    statusByte = b[hb::kStatusByte];
    lastSectorFlag = flag(b, hb::kLastSectorFlag);
    payloadBytesPerSector = static_cast<int>(le16(b, hb::kPayloadBytesPerSector));
    recordingStatusB = b[hb::kRecordingStatusB];
    watchdogCount = b[hb::kWatchdogCount];
    accelStuck = flag(b, hb::kAccelStuck);
    startOffsetSeconds = le32(b, hb::kStartOffset);
    timeBaseSeconds = le32(b, hb::kTimeBase);
    stopOffsetSeconds = le32(b, hb::kStopOffset);
    auxWord = le32(b, hb::kAuxWord);
    extendedPayload = flag(b, hb::kExtendedPayload);
}

// Mirrors the decode methods, so a field moved on one side has to move on the other. The block
// must be zero beforehand because some bytes are not written here, such as the rest of short texts
// and the byte after the end marker; markersValid rejects a block where the latter is not 0.
void DatxHeader::encodeBlock(std::vector<std::uint8_t>& b) const
{
    putText(b, hb::kMarker, kHeaderMarker, hb::kMarkerLength);
    std::fill_n(b.begin() + hb::kMarkerFill, hb::kMarkerFillLength, kFill);
    b[hb::kSerialHundredThousands] = serialDigits[0];
    b[hb::kSerialGroup1] = serialDigits[1];
    b[hb::kSerialGroup2] = serialDigits[2];
    b[hb::kSerialGroup3] = serialDigits[3];
    b[hb::kSerialGroup4] = serialDigits[4];
    // An unknown type, -1, is written as 0xFF, which is not in the known types and so reads back
    // as -1.
    b[hb::kDeviceType] = static_cast<std::uint8_t>(deviceType);
    b[hb::kDeviceCode] = static_cast<std::uint8_t>(deviceCode);
    b[hb::kAltSerialPrefix] = altSerialPrefix ? 1 : 0;
    b[hb::kFirmwareLow] = static_cast<std::uint8_t>(firmwareVersion & 0xFF);
    b[hb::kFirmwareHigh] = static_cast<std::uint8_t>(firmwareVersion >> 8);
    putText(b, hb::kAuxText1, auxText1, hb::kAuxText1Length);
    b[hb::kSampleRate] = static_cast<std::uint8_t>(sampleRate);
    b[hb::kInfoFlag] = infoFlag ? 1 : 0;
    b[hb::kCompression] = static_cast<std::uint8_t>(compression);
    if (rangeCode != -1) {
        // Range code 1 at ten bits is written as 0x81.
        b[hb::kRange] = static_cast<std::uint8_t>(rangeCode + (bitResolution == kTenBitResolution ? kTenBitFlag : 0));
    }
    putLe(b, hb::kPayloadBytesPerSector, static_cast<std::uint32_t>(payloadBytesPerSector), 2);
    b[hb::kExtendedPayload] = extendedPayload ? 1 : 0;
    b[hb::kAccelStuck] = accelStuck ? 1 : 0;
    // The setup number goes here so that a written file reads back with the same value.
    putLe(b, hb::kSetupNumber, static_cast<std::uint32_t>(setupNumber), 2);
    b[hb::kLastSectorFlag] = lastSectorFlag ? 1 : 0;

    putTime(b, hb::kStartTime, startDateTime);
    putTime(b, hb::kStopTime, stopDateTime);
    b[hb::kStartMode] = static_cast<std::uint8_t>(startMode);
    putLe(b, hb::kSetupStartOffset, setupStartOffsetSeconds, 3);
    putLe(b, hb::kSetupDuration, setupDurationBlocks, 3);
    b[hb::kStopReason] = static_cast<std::uint8_t>(stopReason);
    b[hb::kStartSectorLow] = static_cast<std::uint8_t>(startSector);
    b[hb::kStartSectorMiddle] = static_cast<std::uint8_t>(startSector >> 8);
    b[hb::kStartSectorHigh] = static_cast<std::uint8_t>(startSector >> 16);
    b[hb::kStopSectorLow] = static_cast<std::uint8_t>(stopSector);
    b[hb::kStopSectorMiddle] = static_cast<std::uint8_t>(stopSector >> 8);
    b[hb::kStopSectorHigh] = static_cast<std::uint8_t>(stopSector >> 16);
    // Decoding takes the layout from the logger model, not from this byte.
    b[hb::kSingleAxisFlag] = dataLayout != kMultiAxisLayout ? 1 : 0;
    putLe(b, hb::kLastSectorWordA, lastSectorWordA, 2);
    putLe(b, hb::kLastSectorWordB, lastSectorWordB, 2);
    b[hb::kRecordingStatusA] = recordingStatusA;
    b[hb::kStatusByte] = statusByte;
    b[hb::kRecordingStatusB] = recordingStatusB;
    b[hb::kWatchdogCount] = watchdogCount;
    putLe(b, hb::kLedFlashCount, ledFlashCount, 3);
    putLe(b, hb::kStartOffset, startOffsetSeconds, 4);
    putLe(b, hb::kTimeBase, timeBaseSeconds, 4);
    putLe(b, hb::kStopOffset, stopOffsetSeconds, 4);

    putText(b, hb::kFileCode, fileCode, hb::kFileCodeLength);
    putText(b, hb::kVersionText, versionText, hb::kVersionTextLength);
    putText(b, hb::kAuxText2, auxText2, hb::kAuxText2Length);
    putTime(b, hb::kDownloadTime, downloadDateTime);
    putText(b, hb::kAuxText3, auxText3, hb::kAuxText3Length);
    // A record that was not filled from a block may hold fewer bytes or none; the rest stays zero,
    // and decodeEntry marks entries with zero seconds as not valid.
    std::copy_n(setupHistoryBlock.begin(), std::min(setupHistoryBlock.size(), hb::kSetupHistoryLength),
                b.begin() + hb::kSetupHistory);
    putText(b, hb::kEndMarker, kHeaderEndMarker, hb::kEndMarkerLength);
}

// Writes 1024 bytes even for a record read from a 1023-byte legacy block. A failed write shows in
// the state of the stream, which the caller has to check.
void DatxHeader::write(std::ostream& out) const
{
    std::vector<std::uint8_t> block(kBlockLength, 0);
    encodeBlock(block);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
}

// Works from setupHistoryBlock alone, so it can run again whenever those bytes are replaced. The
// clock is read once, so that the entries are moved forward against the same year.
void DatxHeader::decodeSetupHistory()
{
    setupHistory.clear();
    DateTime now;
    now.setToNow();
    for (std::size_t i = 0; i < hb::kHistoryEntryCount; ++i) {
        const std::size_t at = hb::kHistoryFirstEntry + i * hb::kHistoryEntryLength;
        // Stops before an entry that would run past the end, since decodeEntry checks no bounds;
        // an empty block gives an empty list.
        if (at + hb::kHistoryEntryLength > setupHistoryBlock.size()) {
            break;
        }
        setupHistory.push_back(decodeEntry(setupHistoryBlock, at, now.year));
    }
    // Entries with valid at 0 stay in the list, so readers must check it. Entries of equal index
    // keep their order in the block.
    std::stable_sort(setupHistory.begin(), setupHistory.end(),
                     [](const SetupHistoryEntry& a, const SetupHistoryEntry& b) { return a.index < b.index; });
}

}  // namespace kiv
