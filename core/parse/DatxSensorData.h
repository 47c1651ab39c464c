#pragma once
// The status records a logger writes at regular points of a recording (LED-flash counter,
// block count, battery, and on some models magnetometer, barometer and temperature), held
// as parallel columns. Filled record by record during a download or from a file's trailer,
// and written back as the trailer of a ".datx" file.

#include "core/parse/BatteryProfilePoint.h"
#include "core/parse/DateTime.h"
#include "core/parse/GuardedProgress.h"

#include <array>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

namespace kiv {

class DatxHeader;

class DatxSensorData {
public:
    static constexpr std::uint32_t kNoCounter = 0xFFFFFF;
    static constexpr int kBasicRecordLength = 7;
    static constexpr int kBasicWithTemperatureLength = 9;
    static constexpr int kMagBaroRecordLength = 16;
    static constexpr int kMagBaroWithTemperatureLength = 18;

    void reset();

    // One record: always together with addBatteryValue for the same record.
    void addBatteryRecord(std::uint32_t counter, std::uint32_t blockCount, bool valid);
    void addBatteryValue(std::uint16_t value);
    void addMagnetometerSample(std::int32_t x, std::int32_t y, std::int32_t z);
    void addBarometerSample(std::int32_t integerPart, std::int32_t fraction);

    // Reads records from the stream's position up to `endPosition`; a partial last record is
    // ignored. Never fails: a short trailer gives fewer records.
    void readTrailer(std::istream& in, std::uint32_t endPosition, const DatxHeader& header);
    void writeTrailer(std::ostream& out) const;
    // The bytes that writeTrailer writes.
    std::size_t trailerSize() const;

    void setProgress(double p);
    double getProgress() const;

    std::uint32_t sampleRate = 1;
    std::vector<std::uint32_t> seconds;
    std::vector<std::uint32_t> ledFlashCounter;
    std::vector<std::uint32_t> blockCount;
    std::vector<bool> valid;
    std::vector<std::uint16_t> batteryValue;
    std::vector<std::array<std::int32_t, 3>> magnetometer;
    // Hold the extreme int32 values until the first triplet is appended.
    std::array<std::int32_t, 3> magMinimum = emptyMinimum();
    std::array<std::int32_t, 3> magMaximum = emptyMaximum();
    std::vector<std::int32_t> barometerInteger;
    std::vector<std::int32_t> barometerFraction;
    std::vector<float> barometer;
    std::vector<std::uint16_t> temperatureValue;
    int recordLength = kBasicRecordLength;
    bool hasMagBaro = false;
    bool hasTemperature = false;
    int temperatureHighByte = 0;
    int temperatureLowByte = 0;
    bool alternating = false;
    bool batteryTurn = true;
    bool temperatureTurn = false;

private:
    // What writeTrailer writes: one record per battery record, with the magnetometer,
    // barometer and temperature columns only where every record has them.
    struct TrailerShape {
        std::size_t records;
        bool withMagBaro;
        bool withTemperature;
    };
    TrailerShape trailerShape() const;

    static constexpr std::array<std::int32_t, 3> emptyMinimum()
    {
        constexpr auto m = std::numeric_limits<std::int32_t>::max();
        return {m, m, m};
    }
    static constexpr std::array<std::int32_t, 3> emptyMaximum()
    {
        constexpr auto m = std::numeric_limits<std::int32_t>::min();
        return {m, m, m};
    }
    void configureForFile(const DatxHeader& header);
    void decodeRecord(const std::uint8_t* record);

    // Values repeated in records that carry the other one (alternating mode, or a temperature
    // of 0xFFFF); both start at 0 for every read or new recording.
    std::uint16_t heldBattery_ = 0;
    std::uint16_t heldTemperature_ = 0;
    std::uint32_t lastValidCounter_ = 0;

    GuardedProgress progress_;
};

// Battery value every four hours from `start`, for the battery log and export.
std::vector<BatteryProfilePoint> getFourHourlyBatteryProfile(const DatxSensorData& data, const DateTime& start);

}  // namespace kiv
