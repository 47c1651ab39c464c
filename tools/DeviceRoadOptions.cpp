/*
 * Turns a command line into filled options or an exit status, and prepares the places a run writes
 * to. startDeviceRoad parses first, then creates the folder of the files, then opens the log; a
 * failure in either of the first two ends the start, while a log folder that fails costs only a
 * message. Status 0 follows the help, 2 a mistake or a folder that cannot be made.
 */
#include "tools/DeviceRoadOptions.h"

#include <filesystem>
#include <system_error>

#include <boost/program_options.hpp>

#include "base/VF_V3_Logger.h"

namespace kiv::tools {

namespace po = boost::program_options;

std::variant<DeviceRoadOptions, int> parseDeviceRoadOptions(int argc, const char* const* argv, std::ostream& out,
                                                            std::ostream& err)
{
    DeviceRoadOptions options;
    po::options_description description("kiv_device_road options");
    description.add_options()("help,h", "show this help")(
        "out", po::value(&options.outFolder)->default_value(DeviceRoadOptions::kDefaultOutFolder),
        "folder for the .datx files and the CSV device logs")(
        "log-folder", po::value(&options.logFolder), "folder of the log file (default: the --out folder)")(
        "dock", po::bool_switch(&options.dock), "three loggers (Micro, MK4, MK4Plus) in one motiDOCK")(
        "virtual-time", po::bool_switch(&options.virtualTime), "run on a virtual clock: no real waiting")(
        "hours", po::value(&options.recordingHours)->default_value(DeviceRoadOptions::kDefaultRecordingHours),
        "length of each logger's recording in hours");
    po::variables_map values;
    try {
        const po::parsed_options parsed = po::command_line_parser(argc, argv).options(description).run();
        // Taken for nothing, a word without "--" ("dock") would run a road nobody asked for.
        for (const po::option& option : parsed.options) {
            // Boost gives named options a position key of -1 and counts loose words from 0, so
            // "dock" alone stops here with key 0; store would skip it silently.
            if (option.position_key >= 0) {
                err << "kiv_device_road: unexpected word \"" << option.value.front()
                    << "\" (the options start with --)\n" << description;
                return 2;
            }
        }
        po::store(parsed, values);
        // Only here do the values reach the members of `options`, which the description holds by
        // pointer.
        po::notify(values);
    } catch (const po::error& e) {
        err << "kiv_device_road: " << e.what() << "\n" << description;
        return 2;
    }
    // Asked before the range check, so "--help --hours 0" still prints the help.
    if (values.count("help")) {
        out << description;
        return 0;
    }
    // Written as a negation so that NaN, which fails both comparisons, is refused too; 336 itself
    // passes, 0 does not.
    if (!(options.recordingHours > 0.0 && options.recordingHours <= 24.0 * 14)) {
        err << "kiv_device_road: --hours must lie between 0 and 336\n";
        return 2;
    }
    // An empty name would put the files in the working folder and the log in "/logs".
    for (const char* name : {"out", "log-folder"}) {
        // "log-folder" has no default, so without the count its as() would throw when the option
        // was not given.
        if (values.count(name) && values[name].as<std::string>().empty()) {
            err << "kiv_device_road: --" << name << " needs a folder name\n" << description;
            return 2;
        }
    }
    if (options.logFolder.empty())
        options.logFolder = options.outFolder;
    return options;
}

void startDeviceRoadLog(VF_V3_Logger& logger, const std::string& prefix, const std::string& folder, std::ostream& err)
{
    try {
        logger.startLogging(prefix, folder);
    } catch (const VF_V3_Logger::LogFolderFailure& failure) {
        err << "kiv_device_road: " << failure.what() << " " << folder << "/logs, running without a log file\n";
    }
}

std::variant<DeviceRoadOptions, int> startDeviceRoad(int argc, const char* const* argv, VF_V3_Logger& logger,
                                                     const std::string& logPrefix, std::ostream& out,
                                                     std::ostream& err)
{
    auto parsed = parseDeviceRoadOptions(argc, argv, out, err);
    const auto* options = std::get_if<DeviceRoadOptions>(&parsed);
    if (!options)
        return parsed;
    // Before the log: a run that cannot keep its files ends here, with no word of a log.
    std::error_code ec;
    // An existing folder makes this return false without an error, hence the test of `ec` instead
    // of the result.
    std::filesystem::create_directories(options->outFolder, ec);
    if (ec) {
        err << "kiv_device_road: cannot create " << options->outFolder << ": " << ec.message() << "\n";
        return 2;
    }
    startDeviceRoadLog(logger, logPrefix, options->logFolder, err);
    return parsed;
}

}  // namespace kiv::tools
