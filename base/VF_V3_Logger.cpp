#include "base/VF_V3_Logger.h"

#include <filesystem>
#include <system_error>

#include "base/MyFileSink.h"

namespace kiv {

namespace {
constexpr const char* kLogsSubfolder = "/logs/";
constexpr const char* kLoggerId = "g3log";

void ensureFolderExists(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::exists(folder, error))
        return;
    if (error)
        throw VF_V3_Logger::LogFolderFailure();
    if (!std::filesystem::create_directories(folder, error) || error)
        throw VF_V3_Logger::LogFolderFailure();
}
}  // namespace

// A worker exists from the start so that the holder always has one to hand over; it gets no
// sink and is replaced once the folders are known.
VF_V3_Logger::VF_V3_Logger() : worker_(log::LogWorker::createLogWorker()) {}

VF_V3_Logger::~VF_V3_Logger() = default;

void VF_V3_Logger::startLogging(const std::string& prefix, const std::string& commonFolder)
{
    if (commonFolder.empty() || prefix.empty())
        throw LogFolderFailure();

    const std::string logFolder = commonFolder + kLogsSubfolder;
    ensureFolderExists(logFolder);

    worker_ = log::LogWorker::createLogWorker();
    worker_->addSink(std::make_unique<MyFileSink>(prefix, logFolder, kLoggerId), &MyFileSink::fileWrite);
    log::initializeLogging(worker_.get());
}

}  // namespace kiv
