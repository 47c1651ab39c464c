#pragma once
// One line of an export file, built cell by cell and handed to the stream whole: a week of
// strides is a few hundred thousand lines, and the stream is only ever written in lines.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/parse/DateTime.h"

namespace kiv {

class CsvLine {
public:
    explicit CsvLine(std::string separator) : separator_(std::move(separator)) {}

    // Exactly `decimals` digits after the point.
    CsvLine& fixed(double value, int decimals);
    // printf's "%.17g": a score survives the round trip through the text.
    CsvLine& general17(double value);
    CsvLine& integer(std::int64_t value);
    CsvLine& text(std::string_view value);
    // "2026-03-02 09:30:00"
    CsvLine& dateTime(const DateTime& time);
    // "2026-03-02"
    CsvLine& date(const DateTime& time);

    // The cells, each followed by the separator, the last one too when `trailingSeparator`,
    // then "\n"; the line starts empty again.
    void writeTo(std::ostream& out, bool trailingSeparator);

private:
    CsvLine& endCell();

    std::string separator_;
    std::string line_;
};

}  // namespace kiv
