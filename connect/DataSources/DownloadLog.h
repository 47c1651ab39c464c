#pragma once
// The DownloadLog CSV: after each download job, one row per device of the visited lists whose
// download the job ended, with its result and, for a device that was downloaded, its file and
// recording.

#include <functional>
#include <string>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class DownloadLog {
public:
    static constexpr const char* kFilePrefix = "DownloadLog_";

    DownloadLog(ConnectionManager& manager, std::string folder) : manager_(manager), folder_(std::move(folder)) {}

    // Rows for the devices `among` takes (every device without it).
    void write(const std::function<bool(const AttachedDevice&)>& among = {});

    static std::vector<std::string> columnTitles();
    static std::vector<std::string> row(const AttachedDevice& device, const DateTime& time);
    static std::string resultText(const AttachedDevice& device);
    // Device type by device code; empty for the codes that have none.
    static std::string deviceCodeText(int deviceCode);
    // Days and hours only when not 0, then minutes: "1d 5m", "3h 0m".
    static std::string durationText(unsigned days, unsigned hours, unsigned minutes);
    // Whole KB, rounded up.
    static std::string fileSizeText(std::uint32_t bytes);

private:
    ConnectionManager& manager_;
    std::string folder_;
};

}  // namespace kiv
