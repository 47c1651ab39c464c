#pragma once
// "KIVT" then "Y": tells each logger whose recording was saved that it has been downloaded.
// No reply and no wait; a logger that misses the mark keeps its old one.

#include <cstdint>
#include <functional>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_SetFileDownloadedFlag : public CommandResponse {
public:
    static constexpr char kTag[] = "KIVT";
    static constexpr std::uint8_t kCommand = 'Y';

    void run(ConnectionManager& manager, bool markTimeouts) override;

    // Whether the device's firmware knows the mark and its download succeeded.
    static bool takesMark(const AttachedDevice& device);
    // Whether the device's firmware knows the mark.
    static bool knowsMark(const AttachedDevice& device);
    static void sendMark(AttachedDevice& device);

    // The loggers it visits when not every one: a logger whose download an earlier job ended
    // may have been set up since, and its new recording is not downloaded.
    std::function<bool(const AttachedDevice&)> among;
};

}  // namespace kiv
