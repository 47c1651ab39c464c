#pragma once
// One dated CSV device log ("DownloadLog_20240307.csv") opened for appending. A file that did
// not exist before gets "sep=;" and the header row first. A file that cannot be opened is
// skipped without a word: the job's other results do not depend on it.

#include <fstream>
#include <string>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

class DeviceLogCsvFile {
public:
    static constexpr char kSeparator = ';';

    DeviceLogCsvFile(const std::string& folder, const std::string& prefix, const DateTime& date,
                     const std::vector<std::string>& columnTitles);

    bool isOpen() const { return out_.is_open(); }
    void writeRow(const std::vector<std::string>& fields);

    // "7/3/2024 9:5:3": day, month, year, hour, minute, second, none zero-filled.
    static std::string rowTime(const DateTime& time);
    // "20240307".
    static std::string datePart(const DateTime& time);
    // Default float formatting, then "V".
    static std::string volts(float value);

private:
    std::ofstream out_;
};

}  // namespace kiv
