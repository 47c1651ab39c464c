/*
 * Turns the fixed-length status records at the end of a recording into parallel columns and writes
 * such columns back as bytes. For a read, the state is reset, the record layout is worked out from
 * the header, and each record is then split into the add methods, which append to the columns.
 * Index i means the same record in each filled column, so every decoded record appends its values
 * even when its counter is invalid. Turn flags, held values and the last valid counter carry over
 * from one record to the next, so records must be decoded in file order.
 */
#include "core/parse/DatxSensorData.h"

#include "core/parse/ByteFields.h"
#include "core/parse/DatxHeader.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// Record byte positions (all numbers big-endian).
constexpr std::size_t kCounter = 0;       // 24 bits
constexpr std::size_t kBlockCount = 3;    // 24 bits
constexpr std::size_t kBattery = 6;       // or the temperature in alternating mode
constexpr std::size_t kMagX = 7;          // signed 16 bits each
constexpr std::size_t kMagY = 9;
constexpr std::size_t kMagZ = 11;
constexpr std::size_t kBaroInteger = 13;  // signed 16 bits
constexpr std::size_t kBaroFraction = 15; // 1/256
// The temperature follows the other fields: after the 16 bytes of a magnetometer and barometer
// record, or after the 7 bytes of a basic one.
constexpr int kTemperatureHighInLongRecord = 16;
constexpr int kTemperatureHighInShortRecord = 7;
constexpr std::uint16_t kRepeatTemperature = 0xFFFF;
constexpr int kTemperatureFieldLength = 2;
constexpr float kBarometerFractionScale = 1.0f / 256.0f;
// Holds for a sample rate of 10; the time per count shrinks as the rate grows. Counter 100 at rate
// 20 gives 100 * 6.4 / 2 = 320 seconds.
constexpr float kSecondsPerCounter = 6.4f;
constexpr float kRateDivisor = 10.0f;
constexpr std::int64_t kBatteryProfileStepSeconds = 14'400;

// Firmware and writer versions from which the records carry a temperature value.
constexpr int kTemperatureVersionMajor = 8;
constexpr int kTemperatureExcludedMinor = 10;
constexpr int kTemperatureFirstPatchOfMinor10 = 7;

// The cast brings back the sign: bytes FF FE are read as 65534 and become -2.
std::int16_t signedBe16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(bytes::u16be(p));
}

// Writes the high byte first and drops bits above the given width. A negative number cast to
// unsigned keeps its two's complement form, so -2 in two bytes is FF FE, which signedBe16 reads
// back.
void putBe(std::ostream& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// For example, 8.9.0 and 8.10.7 pass, while 8.10.6 and 7.9.0 do not.
bool writtenVersionHasTemperature(const DatxHeader& h)
{
    return h.versionMajor >= kTemperatureVersionMajor &&
           !(h.versionMinor == kTemperatureExcludedMinor && h.versionPatch < kTemperatureFirstPatchOfMinor10);
}

bool deviceAlternates(const DatxHeader& h)
{
    return h.hasFeature(LoggerFeature::AlternatingBattery);
}

}  // namespace

void DatxSensorData::reset()
{
    sampleRate = 1;
    seconds.clear();
    ledFlashCounter.clear();
    blockCount.clear();
    valid.clear();
    batteryValue.clear();
    magnetometer.clear();
    magMinimum = emptyMinimum();
    magMaximum = emptyMaximum();
    barometerInteger.clear();
    barometerFraction.clear();
    barometer.clear();
    temperatureValue.clear();
    recordLength = kBasicRecordLength;
    hasMagBaro = false;
    hasTemperature = false;
    temperatureHighByte = 0;
    temperatureLowByte = 0;
    alternating = false;
    // The two turns start opposite to each other, so in alternating mode the first record supplies
    // the battery value and the second the temperature.
    batteryTurn = true;
    temperatureTurn = false;
    heldBattery_ = 0;
    heldTemperature_ = 0;
    lastValidCounter_ = 0;
    setProgress(0.0);
}

// Appends to four columns at once, seconds included, so that they stay the same length. A sample
// rate of 0 gives 0 seconds instead of a division by zero.
void DatxSensorData::addBatteryRecord(std::uint32_t counter, std::uint32_t blocks, bool isValid)
{
    ledFlashCounter.push_back(counter);
    blockCount.push_back(blocks);
    valid.push_back(isValid);
    std::uint32_t s = 0;
    if (sampleRate != 0) {
        const float value = static_cast<float>(counter) * kSecondsPerCounter /
                            (static_cast<float>(sampleRate) / kRateDivisor);
        // Converting a float that does not fit into uint32 is undefined, so the value is capped
        // first. 2^32 - 1 itself cannot be the cap, because as a float it rounds up to 2^32.
        constexpr float kLargest = 4294967040.0f;  // largest float below 2^32
        s = static_cast<std::uint32_t>(std::min(std::round(value), kLargest));
    }
    seconds.push_back(s);
}

void DatxSensorData::addBatteryValue(std::uint16_t value)
{
    if (!alternating) {
        batteryValue.push_back(value);
        return;
    }
    // On the other turns the incoming byte is a temperature, so the last battery value is
    // repeated. Inputs 200, 25, 201 are stored as 200, 200, 201.
    if (batteryTurn) {
        heldBattery_ = value;
    }
    batteryValue.push_back(heldBattery_);
    batteryTurn = !batteryTurn;
}

void DatxSensorData::addMagnetometerSample(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const std::array<std::int32_t, 3> sample{x, y, z};
    magnetometer.push_back(sample);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        magMinimum[axis] = std::min(magMinimum[axis], sample[axis]);
        magMaximum[axis] = std::max(magMaximum[axis], sample[axis]);
    }
}

void DatxSensorData::addBarometerSample(std::int32_t integerPart, std::int32_t fraction)
{
    barometerInteger.push_back(integerPart);
    barometerFraction.push_back(fraction);
    // The fraction is added upward for negative integer parts too: -2 with 128 gives -1.5.
    barometer.push_back(static_cast<float>(fraction) * kBarometerFractionScale + static_cast<float>(integerPart));
}

// Needs a fresh reset before it, since the turn flags and held values are not set here. The length
// comes out as 7, 9, 16 or 18, and the flags and temperature positions follow from it.
void DatxSensorData::configureForFile(const DatxHeader& header)
{
    sampleRate = static_cast<std::uint32_t>(header.sampleRate);
    recordLength = header.extendedPayload ? kMagBaroRecordLength : kBasicRecordLength;
    if (writtenVersionHasTemperature(header) && header.recordsTemperature()) {
        recordLength += kTemperatureFieldLength;
    }
    hasMagBaro = recordLength >= kMagBaroRecordLength;
    hasTemperature = recordLength == kBasicWithTemperatureLength || recordLength == kMagBaroWithTemperatureLength;
    temperatureHighByte =
        recordLength == kMagBaroWithTemperatureLength ? kTemperatureHighInLongRecord : kTemperatureHighInShortRecord;
    temperatureLowByte = temperatureHighByte + 1;
    alternating = false;
    // Must come after the length test, which would otherwise clear hasTemperature: an alternating
    // device sends its temperature in the battery byte and needs no field of its own.
    if (deviceAlternates(header)) {
        alternating = true;
        hasTemperature = true;
    }
}

void DatxSensorData::decodeRecord(const std::uint8_t* record)
{
    const std::uint32_t counter = bytes::u24be(record + kCounter);
    // A counter may repeat but not go back, and an invalid one does not move the limit. Counters
    // 5, 3, 0xFFFFFF, 6 give valid, invalid, invalid, valid.
    const bool isValid = counter != kNoCounter && counter >= lastValidCounter_;
    if (isValid) {
        lastValidCounter_ = counter;
    }
    addBatteryRecord(counter, bytes::u24be(record + kBlockCount), isValid);
    addBatteryValue(record[kBattery]);
    if (hasMagBaro) {
        addMagnetometerSample(signedBe16(record + kMagX), signedBe16(record + kMagY), signedBe16(record + kMagZ));
        addBarometerSample(signedBe16(record + kBaroInteger), record[kBaroFraction]);
    }
    if (!hasTemperature) {
        return;
    }
    if (alternating) {
        // Opposite to batteryTurn: the first record stores the initial 0, the second its own byte,
        // and the third repeats that.
        if (temperatureTurn) {
            heldTemperature_ = record[kBattery];
        }
        temperatureTurn = !temperatureTurn;
    } else {
        const std::uint16_t value =
            static_cast<std::uint16_t>((record[temperatureHighByte] << 8) | record[temperatureLowByte]);
        // Bytes 01 2C give 300, while FF FF keeps the previous value, or 0 if there has been none.
        if (value != kRepeatTemperature) {
            heldTemperature_ = value;
        }
    }
    temperatureValue.push_back(heldTemperature_);
}

void DatxSensorData::readTrailer(std::istream& in, std::uint32_t endPosition, const DatxHeader& header)
{
    reset();
    // Single-axis recordings are not searched for records: the columns stay empty and progress
    // goes straight to done.
    if (header.dataLayout == DatxHeader::kSingleAxisLayout) {
        setProgress(1.0);
        return;
    }
    configureForFile(header);
    const std::streamoff position = in.tellg();
    // tellg gives -1 on a failed stream. This test also keeps the subtraction below from going
    // negative.
    if (position < 0 || position >= static_cast<std::streamoff>(endPosition)) {
        setProgress(1.0);
        return;
    }
    // Whole division leaves out a partial last record: 100 bytes at length 7 give 14 records.
    const std::size_t count = static_cast<std::size_t>(endPosition - position) / static_cast<std::size_t>(recordLength);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordLength));
    for (std::size_t i = 0; i < count; ++i) {
        if (!in.read(reinterpret_cast<char*>(record.data()), recordLength)) {
            break;
        }
        decodeRecord(record.data());
        setProgress(static_cast<double>(i) / static_cast<double>(count));
    }
    setProgress(1.0);
}

DatxSensorData::TrailerShape DatxSensorData::trailerShape() const
{
    const std::size_t all = ledFlashCounter.size();
    // The shortest of the three basic columns sets the record count, so writeTrailer never indexes
    // past their end. An optional column of any other length than the counters is left out
    // altogether.
    return {std::min({all, blockCount.size(), batteryValue.size()}),
            magnetometer.size() == all && barometerInteger.size() == all && barometerFraction.size() == all,
            temperatureValue.size() == all};
}

std::size_t DatxSensorData::trailerSize() const
{
    const TrailerShape shape = trailerShape();
    // Adds up the same parts that writeTrailer puts out: 7 bytes, 9 more for magnetometer and
    // barometer, 2 more for temperature. Ten full records take 180 bytes.
    std::size_t recordBytes = kBasicRecordLength;
    if (shape.withMagBaro)
        recordBytes += kMagBaroRecordLength - kBasicRecordLength;
    if (shape.withTemperature)
        recordBytes += kBasicWithTemperatureLength - kBasicRecordLength;
    return shape.records * recordBytes;
}

void DatxSensorData::writeTrailer(std::ostream& out) const
{
    const auto [n, withMagBaro, withTemperature] = trailerShape();
    for (std::size_t i = 0; i < n; ++i) {
        // The field order must match the byte positions that decodeRecord uses, with the
        // temperature last.
        putBe(out, ledFlashCounter[i], 3);
        putBe(out, blockCount[i], 3);
        putBe(out, batteryValue[i], 1);
        if (withMagBaro) {
            for (const std::int32_t axis : magnetometer[i]) {
                putBe(out, static_cast<std::uint32_t>(axis), 2);
            }
            putBe(out, static_cast<std::uint32_t>(barometerInteger[i]), 2);
            putBe(out, static_cast<std::uint32_t>(barometerFraction[i]), 1);
        }
        if (withTemperature) {
            putBe(out, temperatureValue[i], 2);
        }
    }
}

void DatxSensorData::setProgress(double p)
{
    progress_.set(p);
}

double DatxSensorData::getProgress() const
{
    return progress_.get();
}

std::vector<BatteryProfilePoint> getFourHourlyBatteryProfile(const DatxSensorData& data, const DateTime& start)
{
    std::vector<BatteryProfilePoint> profile;
    std::int64_t mark = 0;
    const std::size_t n = std::min(data.seconds.size(), data.batteryValue.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto s = static_cast<std::int32_t>(data.seconds[i]);
        if (s >= mark) {
            DateTime t = start;
            t.addSeconds(s);
            profile.push_back({t, data.batteryValue[i]});
            // Moves by one fixed step, not from the time of the chosen record, so lateness does
            // not add up. Times 0, 14000 and 14500 give points at 0 and 14500, and the next mark
            // is 28800.
            mark += kBatteryProfileStepSeconds;
        }
    }
    return profile;
}

}  // namespace kiv
