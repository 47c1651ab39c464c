// Reading the ".cfg" text file that comes with legacy ".dat" files without a header block.
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxFileStatus.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace kiv {

namespace {

// Line numbers (from 1) of the values the file holds.
enum ConfigLine : int {
    kTimerT1 = 5,
    kTimerT2 = 6,
    kAxisCode = 10,
    kLayoutCode = 13,
    kStartHour = 14,
    kStartMinute = 15,
    kStartDay = 16,
    kStartMonth = 17,
    kStopHour = 18,
    kStopMinute = 19,
    kStopDay = 20,
    kStopMonth = 21,
    kStartSecond = 22,
    kStopSecond = 23,
    kUnused1 = 24,
    kUnused2 = 25,
    kUnused3 = 26,
    kStartYear = 27,
    kStopYear = 28,
    kModelCode = 33,
    kNumberPart1 = 34,
    kNumberPart2 = 35,
    kNumberPart3 = 36,
    kVariant = 37,
};

// Lookup list for isConverted. The three unused lines are in it too, so text there that is not a
// number makes the whole read throw, although readConfigFile never asks for those values.
constexpr std::array kConvertedLines = {kTimerT1,     kTimerT2,    kAxisCode,    kLayoutCode, kStartHour,
                                        kStartMinute, kStartDay,   kStartMonth,  kStopHour,   kStopMinute,
                                        kStopDay,     kStopMonth,  kStartSecond, kStopSecond, kUnused1,
                                        kUnused2,     kUnused3,    kStartYear,   kStopYear,   kModelCode,
                                        kNumberPart1, kNumberPart2, kNumberPart3, kVariant};

// Years are held as an offset from this base: 24 stands for 2004, and a blank line gives 1980.
constexpr int kYearBase = 1980;
constexpr int kDefaultRate = 10;
// The rate table is consulted only above this device number. Model 6 with c = 500 gives 60500 and
// keeps the default rate; c = 501 goes to the table.
constexpr int kTableRateThreshold = 60'500;
constexpr int kConfigCompression = 7;
constexpr const char* kRoqNameMark = "ROQ";

struct TimerRate {
    int t1;
    int t2;
    int rate;
};
// A row counts only when both timer values match exactly; t2 alone does not settle the rate, as
// 254 stands in several rows.
constexpr TimerRate kRateTable[] = {{143, 243, 10}, {22, 250, 20},  {187, 251, 30}, {204, 252, 40},
                                    {112, 253, 50}, {221, 253, 60}, {43, 254, 70},  {102, 254, 80},
                                    {147, 254, 90}, {184, 254, 100}};

// The standard string-to-int conversion (leading blanks and a sign allowed, digits up to the
// first other character), with the texts the program has always reported.
int toInt(const std::string& text)
{
    // The message of std::stoi's own exceptions differs between standard libraries, so both kinds
    // are thrown again with fixed wording and the same type.
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

int yearFromLine(int value)
{
    // Added in 64 bits, because an int near its maximum would overflow. Only the upper end needs a
    // check: a negative int plus 1980 still fits.
    const std::int64_t year = std::int64_t{value} + kYearBase;
    if (year > std::numeric_limits<int>::max()) {
        throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<int>(year);
}

bool isConverted(int line)
{
    return std::ranges::find(kConvertedLines, line) != kConvertedLines.end();
}

std::map<int, int> readLines(std::istream& in)
{
    std::map<int, int> values;
    std::string line;
    // Blank lines are counted too, because a value is known only by its line number.
    for (int number = 1; std::getline(in, line); ++number) {
        // getline keeps the carriage return of a CRLF file; left in place, it would make a blank
        // line look filled and toInt would throw.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // An empty line leaves no entry, which readConfigFile takes as 0. A line of spaces alone
        // is not empty and makes toInt throw.
        if (!line.empty() && isConverted(number)) {
            values[number] = toInt(line);
        }
    }
    return values;
}

// The layout code decides where it is one of the listed values; otherwise the axis code passes
// through unchecked, 0 included.
int axesFromCodes(int layoutCode, int axisCode)
{
    switch (layoutCode) {
    case 1: return 1;
    case 3:
    case 6: return 2;
    case 7: return 3;
    default: return axisCode;
    }
}

}  // namespace

// The header is reset before the lines are parsed, so a number that cannot be converted leaves it
// reset, not with its earlier contents, and the exception goes to the caller.
int DatxHeader::readConfigFile(std::istream& in, const std::string& dataFileName)
{
    reset();
    std::map<int, int> v = readLines(in);
    const auto value = [&v](int line) { return v.count(line) != 0 ? v[line] : 0; };

    int model = value(kModelCode);
    int variant = value(kVariant);
    int axes = axesFromCodes(value(kLayoutCode), value(kAxisCode));
    // Model 1 is handled as model 10, variant 3, so this must come before the branches on model.
    if (model == 1) {
        model = 10;
        variant = 3;
    }

    int type = 0;
    int code = 0;
    if (dataFileName.find(kRoqNameMark) != std::string::npos) {
        type = 4;
        code = 2;
    }
    // Weighted like hexadecimal digits, though the parts are not limited to 0 to 15: 1, 2 and 3
    // give 256 + 32 + 3 = 291.
    const std::int64_t c = std::int64_t{value(kNumberPart1)} * 256 + std::int64_t{value(kNumberPart2)} * 16 +
                           value(kNumberPart3);
    int rate = kDefaultRate;
    std::int64_t deviceNumber = 0;
    if (model == 6) {
        deviceNumber = 60'000 + c;
        if (c >= 100 || axes == 0) {
            axes = 1;
        }
    } else if (model == 8) {
        deviceNumber = 800'000 + c;
        axes = 1;
    } else if ((model == 9 || model == 10 || model == 11) && variant == 3) {
        // These replace a type and code taken from the file name.
        type = 3;
        code = 3;
        rate = 20;
        deviceNumber = std::int64_t{model} * 100'000 + 30'000 + c;
        if (axes == 0 || axes == 1) {
            axes = 3;
        }
    } else if (model == 9 || model == 10 || model == 11) {
        deviceNumber = std::int64_t{model} * 100'000 + c;
        axes = 1;
    } else {
        deviceNumber = std::int64_t{model} * 10'000 + c;
        axes = 1;
    }
    // Without a matching row, the rate set above stays: 20 for the variant 3 branch, otherwise 10.
    if (deviceNumber > kTableRateThreshold) {
        for (const TimerRate& row : kRateTable) {
            if (row.t1 == value(kTimerT1) && row.t2 == value(kTimerT2)) {
                rate = row.rate;
                break;
            }
        }
    }

    deviceType = type;
    deviceCode = code;
    sampleRate = rate;
    startDateTime = DateTime(yearFromLine(value(kStartYear)), value(kStartMonth), value(kStartDay),
                             value(kStartHour), value(kStartMinute), value(kStartSecond));
    updateSampleCount();
    stopDateTime = DateTime(yearFromLine(value(kStopYear)), value(kStopMonth), value(kStopDay), value(kStopHour),
                            value(kStopMinute), value(kStopSecond));
    updateSampleCount();
    compression = kConfigCompression;
    rangeCode = 0;
    dataLayout = axes;
    bitResolution = 8;
    return DATX_STATUS_OK;
}

}  // namespace kiv
