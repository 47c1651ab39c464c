#pragma once
// The RecordingSetupLog CSV: after each programming job, one row per device of the visited
// lists with its programming result and the settings it was (or would have been) given.

#include <string>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;
class ProgrammingManager;

class RecordingSetupLog {
public:
    static constexpr const char* kFilePrefix = "RecordingSetupLog_";

    RecordingSetupLog(ConnectionManager& manager, const ProgrammingManager& settings, std::string folder)
        : manager_(manager), settings_(settings), folder_(std::move(folder))
    {
    }

    void write();

    static std::vector<std::string> columnTitles();
    static std::vector<std::string> row(const AttachedDevice& device, const ProgrammingManager& settings,
                                        const DateTime& time);
    static std::string resultText(int programmingState);
    static std::string startConditionText(int startCondition);
    // Default float formatting of the days, in single precision: 604800 s gives "7".
    static std::string durationDaysText(std::uint32_t seconds);

private:
    ConnectionManager& manager_;
    const ProgrammingManager& settings_;
    std::string folder_;
};

}  // namespace kiv
