/*
 * Works out serial number, duration, stop time, sample count and version numbers from the stored
 * fields of a header record. Stop times made from a duration or from LED flashes pass through
 * setStopTimeFromDuration, which refreshes sampleCount as well; after a direct change to
 * startDateTime, stopDateTime or sampleRate the count is stale until updateSampleCount runs. The
 * results build on fields set earlier: the serial number needs deviceType and deviceCode, the
 * flash-based stop time needs startDateTime and sampleRate.
 */
#include "core/parse/DatxHeader.h"

#include "core/parse/LoggerModels.h"
#include "core/parse/Utilities.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kiv {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kSecondsPerHour = 3'600;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr int kSamplesPerBlock = 64;
// The logger derives its seconds from the flash count in these single-precision steps.
constexpr float kFlashTimeFactor = 6.4f;
constexpr float kRateDivisor = 10.0f;
constexpr std::size_t kSerialDigitsInText = 6;
constexpr const char* kNoSerial = "NO_SERIAL";
constexpr const char* kVersionPrefix = "v8";

// Accepts only text that is one decimal int from end to end. For "12a" from_chars stops at the
// letter, so the pointer test fails, yet value already holds 12: callers must go by the result.
bool parseWholeInt(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

constexpr const char* kDefaultSerialPrefix = "MK";
constexpr const char* kAltSerialPrefix = "VP";

std::string serialPrefix(const LoggerModel* model, bool altPrefix)
{
    // Without a known model the flag alone picks the prefix; with one, the model must also allow
    // the alternative.
    if (!model) {
        return altPrefix ? kAltSerialPrefix : kDefaultSerialPrefix;
    }
    return std::string(altPrefix && model->altSerialPrefixAllowed ? kAltSerialPrefix : model->serialPrefix);
}

}  // namespace

void DatxHeader::reset()
{
    *this = DatxHeader{};
}

int DatxHeader::getSetupDurationSeconds() const
{
    if (sampleRate == 0) {
        return 0;
    }
    // 1000 blocks at 20 samples a second are 64,000 samples, or 3200 seconds.
    return roundHalfAwayFromZero(static_cast<double>(setupDurationBlocks) * kSamplesPerBlock / sampleRate);
}

std::string DatxHeader::getSerialNumberString() const
{
    if (!serialKnown || deviceType == -1) {
        return kNoSerial;
    }
    const LoggerModel* model = LoggerModels::find(deviceCode);
    // The first digit and the device type are decimal places, the rest a number in four hex
    // groups: digit 1, type 4 and groups 1, 6, 2, 14 give 100,000 + 40,000 + 5678 = 145678.
    std::uint32_t n = serialDigits[0] * 100'000u + static_cast<std::uint32_t>(deviceType) * 10'000u +
                      (serialDigits[1] * 4096u + serialDigits[2] * 256u + serialDigits[3] * 16u + serialDigits[4]);
    if (model && model->serialBelowMillion) {
        n %= 1'000'000u;
    }
    return serialPrefix(model, altSerialPrefix) + std::to_string(n);
}

void DatxHeader::setSerialNumberFromString(const std::string& serial)
{
    // Text that is too short leaves the old serial number in place, while six last characters that
    // are no number clear serialKnown.
    if (serial.size() < kSerialDigitsInText) {
        return;
    }
    serialKnown = false;
    int n = 0;
    if (!parseWholeInt(std::string_view(serial).substr(serial.size() - kSerialDigitsInText), n)) {
        return;
    }
    serialKnown = true;
    serialDigits[0] = static_cast<std::uint8_t>(n / 100'000);
    // The ten-thousands digit is dropped, since getSerialNumberString takes it from deviceType:
    // 145678 leaves 5678, hex 162E, for the four groups.
    const int r = n % 10'000;
    serialDigits[4] = static_cast<std::uint8_t>(r & 15);
    serialDigits[3] = static_cast<std::uint8_t>((r >> 4) & 15);
    serialDigits[2] = static_cast<std::uint8_t>((r >> 8) & 15);
    serialDigits[1] = static_cast<std::uint8_t>((r >> 12) & 15);
}

int DatxHeader::getRangeG() const { return LoggerModels::rangeG(rangeCode); }

bool DatxHeader::recordsTemperature() const { return hasFeature(LoggerFeature::Temperature); }

bool DatxHeader::hasFeature(LoggerFeature feature) const
{
    return LoggerModels::hasFeature(feature, deviceType, deviceCode, firmwareVersion);
}

std::string DatxHeader::getStartModeString() const
{
    switch (startMode) {
    case 0: return "Triggered";
    case 1: return "Immediate";
    case 2: return "Programmed time";
    default: return "undefined";
    }
}

std::string DatxHeader::getStopReasonString() const
{
    // Codes that decoding does not accept are stored as -1 and give "undefined" here.
    switch (stopReason) {
    case 0: return "Memory full";
    case 2:
    case 3: return "Low battery";
    case 64: return "Usb connected";
    case 128: return "Programmed time";
    case 255: return "Bad stop";
    default: return "undefined";
    }
}

std::int64_t DatxHeader::measuredSeconds() const
{
    // A time left at "unknown" (a rejected date) would measure the recording from 1900.
    if (startDateTime == DateTime() || stopDateTime == DateTime()) {
        return 0;
    }
    return std::max<std::int64_t>(startDateTime.secondsUntil(stopDateTime), 0);
}

int DatxHeader::getDurationSeconds() const
{
    return static_cast<int>(std::min<std::int64_t>(measuredSeconds(), std::numeric_limits<int>::max()));
}

void DatxHeader::getDurationParts(unsigned& days, unsigned& hours, unsigned& minutes, unsigned& seconds) const
{
    const std::int64_t d = measuredSeconds();
    const std::int64_t wholeDays = d / kSecondsPerDay;
    const std::int64_t rest = d - wholeDays * kSecondsPerDay;
    days = static_cast<unsigned>(wholeDays);
    hours = static_cast<unsigned>(rest / kSecondsPerHour);
    minutes = static_cast<unsigned>(rest % kSecondsPerHour / kSecondsPerMinute);
    seconds = static_cast<unsigned>(rest % kSecondsPerMinute);
}

void DatxHeader::setStopTimeFromDuration(int seconds)
{
    DateTime stop = startDateTime;
    stop.addSeconds(seconds);
    // The stop time must be stored before updateSampleCount, which measures from start to stop.
    stopDateTime = stop;
    updateSampleCount();
    stopTimeDerived = true;
}

void DatxHeader::setStopTimeFromLedFlashes()
{
    setStopTimeFromLedFlashes(sampleRate);
}

void DatxHeader::setStopTimeFromLedFlashes(int flashRate)
{
    std::uint32_t seconds = 0;
    if (sampleRate > 0 && flashRate > 0) {
        const auto rounded = static_cast<std::uint32_t>(std::llround(ledFlashSamples()));
        // The division drops the fraction: 1003 flashes are 64,192 samples, 3209.6 seconds at a
        // rate of 20, and count as 3209.
        seconds = rounded / static_cast<std::uint32_t>(flashRate);
    }
    setStopTimeFromDuration(static_cast<int>(seconds));
}

// The rate cancels out, leaving 64 samples per flash but for float rounding. It must not be 0,
// which would divide zero by zero.
float DatxHeader::ledFlashSamples() const
{
    const float r = static_cast<float>(sampleRate);
    return static_cast<float>(ledFlashCount) * r * kFlashTimeFactor / (r / kRateDivisor);
}

void DatxHeader::updateSampleCount()
{
    // Times come from files and loggers; one that is no calendar date leaves the count alone
    // instead of raising out of the calendar arithmetic.
    if (!startDateTime.isValidCalendarTime() || !stopDateTime.isValidCalendarTime()) {
        return;
    }
    const std::int64_t d = measuredSeconds();
    const std::int64_t samples = d * std::max(sampleRate, 0);
    // A count that does not fit is no count: wrapped, it would pass for a plausible one.
    sampleCount = samples > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(samples);
}

void DatxHeader::parseVersionString()
{
    std::vector<std::string_view> parts;
    std::string_view rest(versionText);
    for (;;) {
        const auto dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    if (parts.size() != 4 || parts[0] != kVersionPrefix) {
        return;
    }
    versionMajor = 8;
    int minor = 0;
    int patch = 0;
    int build = 0;
    if (parseWholeInt(parts[1], minor) && parseWholeInt(parts[2], patch) && parseWholeInt(parts[3], build)) {
        versionMinor = minor;
        versionPatch = patch;
        versionBuild = build;
    } else {
        versionMinor = versionPatch = versionBuild = 0;
    }
}

}  // namespace kiv
