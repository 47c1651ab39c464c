#pragma once
// Sets up the log files of a run: the log folder, the log worker and its file sink.
// Lives for the whole run; destroying it writes out what is queued and ends the file.

#include <memory>
#include <stdexcept>
#include <string>

#include "base/LogWorker.h"

namespace kiv {

class VF_V3_Logger {
public:
    class LogFolderFailure : public std::runtime_error {
    public:
        LogFolderFailure() : std::runtime_error("Failure in creating log folder") {}
    };

    VF_V3_Logger();
    ~VF_V3_Logger();
    VF_V3_Logger(const VF_V3_Logger&) = delete;
    VF_V3_Logger& operator=(const VF_V3_Logger&) = delete;

    // Logs go to commonFolder + "/logs/" from here on; throws LogFolderFailure when either
    // argument is empty or the folder cannot be made.
    void startLogging(const std::string& prefix, const std::string& commonFolder);

private:
    std::unique_ptr<log::LogWorker> worker_;
};

}  // namespace kiv
