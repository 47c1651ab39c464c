#pragma once
// The log file of one run: decides its name, folder, header and line format, and ends it
// with the shutdown line. The log worker owns it and calls fileWrite on its own thread only.

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "base/Log.h"

namespace kiv {

class MyFileSink {
public:
    // Ends the process when the prefix is still invalid after cleaning: a log file without a
    // usable name is a programming error of the caller.
    MyFileSink(const std::string& prefix, const std::string& logDirectory, const std::string& loggerId);
    ~MyFileSink();
    MyFileSink(const MyFileSink&) = delete;
    MyFileSink& operator=(const MyFileSink&) = delete;

    void fileWrite(log::LogMessage message);

    const std::string& logFileWithPath() const { return logFileWithPath_; }
    bool hasFile() const { return outFile_ != nullptr; }

    static std::string cleanPrefix(const std::string& prefix);
    // The first illegal character, or "Empty filename prefix ..." is reported on stderr.
    static bool isValidPrefix(const std::string& prefix);
    static std::string createLogFileName(const std::string& prefix, const std::string& loggerId,
                                         std::chrono::system_clock::time_point when);
    static std::string pathSanityFix(std::string directory, const std::string& fileName);

private:
    void openLogFile(const std::string& path);
    void addLogFileHeader(std::chrono::system_clock::time_point now);

    std::string logFileWithPath_;
    std::string logPrefixBackup_;
    std::unique_ptr<std::ofstream> outFile_;
};

}  // namespace kiv
