#pragma once
// Log files as the program writes them, for the tests of error-log scanning and upload.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace kiv::test {

inline std::string logEntry(const std::string& level, const std::string& message)
{
    return "2026/12/01 10:00:00 000000\t" + level + "\t  " + message + "\n";
}

// Sink header, start banner, processor, OS version and product name, then `body`.
inline std::string logText(const std::string& tool, const std::string& version, const std::string& body)
{
    return "\t\t***** LOG FILE STARTED *****\n" + logEntry("INFO", "---------------------------------------") +
           logEntry("INFO", "Starting " + tool + " v" + version) + logEntry("INFO", "Some CPU @ 2.0GHz") +
           logEntry("INFO", "OS version 12") + logEntry("INFO", "Debian GNU/Linux 12") + body;
}

inline std::filesystem::path writeLog(const std::filesystem::path& file, const std::string& text, int minutesAgo)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    return file;
}

}  // namespace kiv::test
