/*
 * Appends semicolon-separated rows to a CSV file named by folder, prefix and day, so jobs of one
 * day share a file. The constructor opens it and titles it when new; rows follow through writeRow,
 * their values formatted by the static helpers.
 */
#include "connect/DataSources/DeviceLogCsvFile.h"

#include <filesystem>
#include <iomanip>
#include <sstream>

namespace kiv {

DeviceLogCsvFile::DeviceLogCsvFile(const std::string& folder, const std::string& prefix, const DateTime& date,
                                   const std::vector<std::string>& columnTitles)
{
    const std::filesystem::path path(folder + prefix + datePart(date) + ".csv");
    std::error_code ec;
    // Asked before opening, because append mode creates the file and the titles would then never
    // be written.
    const bool existed = std::filesystem::exists(path, ec) && !ec;
    out_.open(path, std::ios::out | std::ios::app);
    if (!out_.is_open() || existed)
        return;
    out_ << "sep=" << kSeparator << '\n';
    writeRow(columnTitles);
}

void DeviceLogCsvFile::writeRow(const std::vector<std::string>& fields)
{
    if (!out_.is_open())
        return;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out_ << kSeparator;
        // Fields go out unquoted, so a caller must pass text without semicolons or line breaks.
        out_ << fields[i];
    }
    out_ << '\n';
}

std::string DeviceLogCsvFile::rowTime(const DateTime& time)
{
    std::ostringstream out;
    out << time.day << '/' << time.month << '/' << time.year << ' ' << time.hour << ':' << time.minute << ':'
        << time.second;
    return out.str();
}

std::string DeviceLogCsvFile::datePart(const DateTime& time)
{
    std::ostringstream out;
    // The fill character sticks but the width holds for one value, so it is set twice.
    out << time.year << std::setfill('0') << std::setw(2) << time.month << std::setw(2) << time.day;
    return out.str();
}

std::string DeviceLogCsvFile::volts(float value)
{
    std::ostringstream out;
    out << value << 'V';
    return out.str();
}

}  // namespace kiv
