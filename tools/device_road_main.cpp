// kiv_device_road: takes emulated loggers along the device road and reports what happens.
#include <iostream>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "base/VF_V3_Logger.h"

namespace {
constexpr std::string_view kLogFolderOption = "--log-folder";
constexpr const char* kDefaultLogFolder = "./kiv-run";
constexpr const char* kLogPrefix = "KIVtransfer";

std::string logFolderArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == kLogFolderOption)
            return argv[i + 1];
    }
    return kDefaultLogFolder;
}
}  // namespace

int main(int argc, char** argv)
{
    kiv::VF_V3_Logger logger;
    try {
        logger.startLogging(kLogPrefix, logFolderArgument(argc, argv));
    } catch (const kiv::VF_V3_Logger::LogFolderFailure& failure) {
        std::cerr << "kiv_device_road: " << failure.what() << ", running without a log file\n";
    }

    KIVLOG(INFO) << "kiv_device_road starting";
    std::cout << "kiv_device_road: nothing to run yet\n";
    return 0;
}
