#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

// The ROQ loggers. The enumeration recognises none, so the list stays empty. Stage 4 reads
// each recording's start time with the family's own "x" and, for recordings of one or two
// sectors, estimates the start from how full the last sector is. The device's recording
// entries, with their start and stop sectors, must exist before stage 4.
class AttachedDeviceList_ROQs : public AttachedDeviceList {
public:
    static constexpr std::uint8_t kReadRecordingInfo = 'x';
    static constexpr std::uint8_t kReadSector = 's';
    static constexpr std::size_t kRecordingInfoReplyBytes = 32;
    static constexpr std::size_t kSectorBytes = 256;

    using RecordingStep = std::function<void(AttachedDevice&, RecordingInfo&, unsigned)>;

    AttachedDeviceList_ROQs();
    std::unique_ptr<AttachedDevice> createDevice() override;
    void readRecordingInformationFromDevices(bool& cancelRequested) override;

    // Calls `step` for every recording index in turn, on every device (in list order) that
    // holds that many recordings and still waits for an answer.
    void forEachRecording(const RecordingStep& step);

    static void requestRecordingInfo(AttachedDevice& device, RecordingInfo& info, unsigned recording);
    static void readRecordingInfoReply(AttachedDevice& device, RecordingInfo& info, unsigned recording);
    static void estimateStartFromLastSector(AttachedDevice& device, RecordingInfo& info, unsigned recording);

    // The header fields of a 32-byte "x" reply; `recordingInfoRead` is left to the caller.
    static void applyRecordingInfoReply(DatxHeader& header, const std::uint8_t* reply);
    // Seconds a one- or two-sector recording started before its stored start, from the
    // position of the first erased byte of its last sector; none when the sector is full.
    static std::optional<int> secondsBeforeFromLastSector(const std::uint8_t* sector);
};

}  // namespace kiv
