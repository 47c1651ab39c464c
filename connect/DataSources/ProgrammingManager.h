#pragma once
// Sets up the next recording of every connected Micro, MK4 and MK4Plus logger: the
// parameter block, the file code and the start block, each checked against the logger's
// echo. Holds the recording settings the workflow chooses before each programming job and
// leaves a programming state on every device it visits.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"
#include "connect/DataSources/SamplingBlock.h"
#include "core/parse/DateTime.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class ProgrammingManager {
public:
    static constexpr std::size_t kParameterBlockBytes = 32;
    static constexpr std::size_t kStartBlockBytes = 12;
    static constexpr std::size_t kFileCodeBytes = 8;
    using ParameterBlock = std::array<std::uint8_t, kParameterBlockBytes>;
    using StartBlock = std::array<std::uint8_t, kStartBlockBytes>;

    enum StartCondition : std::int32_t {
        START_TRIGGERED = 0,
        START_IMMEDIATE = 1,
        START_PROGRAMMED_TIME = 2,
    };

    // The job body: lists of the Micros, MK4s and MK4Plusses, in that order. A connected logger
    // that `mayProgram` turns down is left as it was, its recording untouched.
    void programAll(ConnectionManager& manager,
                    const std::function<bool(const AttachedDevice&)>& mayProgram = nullptr);
    // Returns the new programming state: success, failed or not connected.
    int programDeviceWithCurrentRecordingSettings(AttachedDevice& device);
    // The set-up number of the wanted parameter block the device holds afterwards, as last read
    // back (after any block write); none when it does not hold it.
    std::optional<int> setDeviceParameters(AttachedDevice& device);
    // Reads the device's block ("g", up to three attempts) and compares all but the setup number,
    // which it leaves in `setUps` when given.
    bool areLocalDeviceParametersEqualToDeviceParameters(AttachedDevice& device, const ParameterBlock& block,
                                                         std::optional<int>* setUps = nullptr);

    // Appends one RecordingSetupLog row per device to today's file in `folder`.
    void writeRecordingSetupLog(ConnectionManager& manager, const std::string& folder) const;

    // The sampling block a device of `deviceType` is programmed with.
    const SamplingBlock& blockFor(int deviceType) const;
    ParameterBlock buildParameterBlock(const AttachedDevice& device) const;
    StartBlock buildStartBlock(const SamplingBlock& block) const;
    // The file code as sent: its first eight characters, blank-padded to eight.
    static std::string paddedFileCode(const std::string& fileCode);

    std::int32_t startCondition = START_IMMEDIATE;
    DateTime startDateTime;
    std::uint32_t secondsUntilStart = 0;
    std::uint32_t durationSeconds = 604800;
    // 3: data of all three axes; 1: single-axis data.
    std::uint8_t dataLayout = 3;
    bool allowLowBattery = false;
    bool drainBatteryTest = false;
    bool kivTransferEnabled = false;
    bool extendedPayload = false;
    SamplingBlock defaultParameters{8, 20, 7, 0};
    SamplingBlock mk4Parameters{10, 20, 4, 1};
    SamplingBlock mk4PlusParameters{10, 40, 4, 1};

private:
    // The block the logger holds, confirmed; none when no two whole replies in a row agreed.
    std::optional<ParameterBlock> readParameterBlock(AttachedDevice& device);
    // A reply of `bytes` to `command`, confirmed; none when no two whole replies in a row agreed.
    std::optional<std::vector<std::uint8_t>> readConfirmedReply(AttachedDevice& device, std::uint8_t command,
                                                                std::size_t bytes,
                                                                CommandResponse::Agreement within);
    // Whether the logger's clock holds what the connection set it to, setting it again once when
    // it does not, or setting it when the connection did not.
    bool clockAsSet(AttachedDevice& device);
    // Sets the logger's clock to the PC's time and reads it back; whether it holds it.
    bool setClock(AttachedDevice& device);
    // Sends the start block, checks its echo and commits the set-up; the failure, or null.
    const char* sendStartBlock(AttachedDevice& device, const StartBlock& startBlock);
    // What the last-sector reply tells of a commit of `startBlock`.
    enum class StartRead {
        Unread,         // no reply could be confirmed
        Other,          // the logger holds another start
        RecordingKept,  // it holds the start, and goes on telling a recording's offsets
        Held,           // it holds the start and tells no recording
    };
    StartRead holdsStart(AttachedDevice& device, const StartBlock& startBlock);
    // Whether the last-sector reply shows the downloaded mark, sent once more when it does not.
    bool showsDownloadedMark(AttachedDevice& device);
    // Waits until nothing the logger was asked for before may still come; false (and logged) when
    // it was pulled out meanwhile.
    static bool waitForTheLine(AttachedDevice& device);
    void logSettings(const std::string& fileCode, const SamplingBlock& block) const;
};

}  // namespace kiv
