#pragma once
// The command line of kiv_device_road, apart from its main so that its tests can read it.

#include <ostream>
#include <string>
#include <variant>

namespace kiv {
class VF_V3_Logger;
}

namespace kiv::tools {

struct DeviceRoadOptions {
    static constexpr const char* kDefaultOutFolder = "./kiv-run";
    static constexpr double kDefaultRecordingHours = 2.0;

    std::string outFolder = kDefaultOutFolder;
    std::string logFolder;
    bool dock = false;
    bool virtualTime = false;
    double recordingHours = kDefaultRecordingHours;
};

// The options of the run, or the exit status of a program that ends here, having written what
// it has to say to `out` (the help) or `err` (a mistake, with the option list).
std::variant<DeviceRoadOptions, int> parseDeviceRoadOptions(int argc, const char* const* argv, std::ostream& out,
                                                            std::ostream& err);

// Starts the run's log file in `folder`; a run goes on without one, saying so on `err`.
void startDeviceRoadLog(VF_V3_Logger& logger, const std::string& prefix, const std::string& folder,
                        std::ostream& err);

// The start of a run: the command line, the folder of the files, then the log (named with
// `logPrefix`). The options of the run, or the exit status of a program that ends here, having
// said why.
std::variant<DeviceRoadOptions, int> startDeviceRoad(int argc, const char* const* argv, VF_V3_Logger& logger,
                                                     const std::string& logPrefix, std::ostream& out,
                                                     std::ostream& err);

}  // namespace kiv::tools
