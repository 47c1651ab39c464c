#pragma once

#include <array>
#include <cstdint>

#include "connect/DataSources/AttachedDeviceList.h"
#include "core/parse/DateTime.h"

namespace kiv {

// The LapTAC loggers. The enumeration recognises none, so the list stays empty. Stage 4 asks
// each logger for its stop sector ("i") and sets its clock ("T"); the list sends the download
// request itself, to every due logger at once.
class AttachedDeviceList_LapTACs : public AttachedDeviceList {
public:
    static constexpr std::uint8_t kReadStopSector = 'i';
    static constexpr std::uint8_t kSetDeviceTime = 'T';
    static constexpr std::size_t kStopSectorReplyBytes = 3;
    static constexpr std::size_t kTimeBytes = 7;

    AttachedDeviceList_LapTACs();
    std::unique_ptr<AttachedDevice> createDevice() override;
    void readRecordingInformationFromDevices(bool& cancelRequested) override;
    void setupNextRecordingsForDownload() override;

    void readRecordingStartAndStopSectors(bool& cancelRequested);
    void setDeviceTime(bool& cancelRequested);
    // Reply checks of the two poll loops: true once the device's reply is complete.
    bool checkInfoResponse_GetRecordingStartAndStopSectors(AttachedDevice& device);
    bool checkInfoResponse_SetDeviceTime(AttachedDevice& device);

    // The seven bytes that set a LapTAC clock to `time`: second, minute, hour, day, month
    // and year since 1980 in binary-coded decimal, then the weekday (Monday 1).
    static std::array<std::uint8_t, kTimeBytes> encodeDeviceTime(const DateTime& time);
};

}  // namespace kiv
