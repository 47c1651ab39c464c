/*
 * Works out when each recording on a ROQ logger started. Stage 4 goes over the recordings four
 * times through forEachRecording: it fills in the fixed header values, sends all requests, reads
 * the replies, and finally corrects the short recordings. The order matters, because the last step
 * moves back a start time that the reply has set. Long recordings get a fixed lead instead, while
 * the reply is applied.
 */
#include "connect/DataSources/AttachedDeviceList_ROQs.h"

#include <algorithm>
#include <array>

#include "connect/DataSources/AttachedDevice_ROQ.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/RecordingInfo_ROQ.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
constexpr int kStepPauseMs = 100;
constexpr int kAfterSectorReadMs = 1000;
constexpr std::uint8_t kErased = 0xFF;

// The fixed recording settings of the family.
constexpr int kSampleRateHz = 10;
constexpr int kPayloadBytesPerSector = 240;
constexpr int kMultiAxisLayout = 3;

// Offsets in the "x" reply.
constexpr std::size_t kTimeBaseOffset = 0;
constexpr std::size_t kStartOffsetOffset = 4;
constexpr std::size_t kStatusOffset = 10;
// A time base below this has wrapped past the clock's period and gets the period back.
constexpr std::uint32_t kWrappedTimeBase = 200000000;
// Every recording longer than two sectors starts this long before its stored start.
constexpr int kLongRecordingLeadSeconds = 900;
// A sector of a one- or two-sector recording fills at 15 s per 4 bytes.
constexpr int kSecondsPerFourBytes = 15;

// Sends one byte and tells whether it went out; where the protocol needs a longer gap, the caller
// sleeps itself.
bool writeWithPause(FT_HANDLE handle, std::uint8_t byte)
{
    return writeCommandByte(handle, byte) == 1;
}

// Start 8 with stop 8 or 9 is short, stop 10 is not.
bool isShortRecording(const DatxHeader& header)
{
    return header.stopSector - header.startSector <= 1;
}
}  // namespace

AttachedDeviceList_ROQs::AttachedDeviceList_ROQs() : AttachedDeviceList(KIV_DEVICE_ROQ) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_ROQs::createDevice()
{
    static const FamilyHeader kFamily = familyHeader(KIV_DEVICE_ROQ);
    return makeDevice<AttachedDevice_ROQ, RecordingInfo_ROQ>(kFamily);
}

void AttachedDeviceList_ROQs::readRecordingInformationFromDevices(bool& cancelRequested)
{
    if (devices.empty())
        return;
    sleepMs(kStepPauseMs);
    if (cancelRequested)
        return;
    forEachRecording([](AttachedDevice&, RecordingInfo& info, unsigned recording) {
        DatxHeader& header = info.getHeader(recording);
        header.sampleRate = kSampleRateHz;
        header.payloadBytesPerSector = kPayloadBytesPerSector;
        header.startMode = 0;
        header.stopReason = 0;
        header.dataLayout = kMultiAxisLayout;
    });
    sleepMs(kStepPauseMs);
    // All requests go out before any reply is read. The next walk visits devices and recordings in
    // the same order, which is what matches each 32-byte reply to its recording.
    forEachRecording(requestRecordingInfo);
    sleepMs(kStepPauseMs);
    forEachRecording(readRecordingInfoReply);
    // Leftover reply bytes would otherwise be read as the start of a sector in the last step.
    for (auto& device : devices)
        FT_Purge(device->getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
    sleepMs(kStepPauseMs);
    forEachRecording(estimateStartFromLastSector);
}

void AttachedDeviceList_ROQs::forEachRecording(const RecordingStep& step)
{
    // The index grows until a round finds no device. With devices of one and three recordings,
    // round 0 visits both, rounds 1 and 2 the second, and round 3 ends the walk. The flags are
    // tested afresh each round, so a step can take its device out of the later ones.
    for (unsigned recording = 0;; ++recording) {
        bool visited = false;
        for (auto& device : devices) {
            RecordingInfo& info = device->getRecordingInfo();
            if (device->connectionFailed || !device->getDeviceInfoRead() || device->responseReceived
                || info.getNumRecordings() <= recording)
                continue;
            visited = true;
            step(*device, info, recording);
        }
        if (!visited)
            return;
    }
}

void AttachedDeviceList_ROQs::requestRecordingInfo(AttachedDevice& device, RecordingInfo& info, unsigned recording)
{
    FT_HANDLE handle = device.getFtdiHandle();
    std::uint32_t written = 0;
    // Without its command byte the request ends here, so the sector bytes never go out alone.
    if (FT_Write(handle, &kReadRecordingInfo, 1, &written) != FT_OK || written != 1)
        return;
    // The low 16 bits go high byte first: sector 0x0123 is sent as 0x01, 0x23. The sector read
    // below uses the opposite order.
    const std::uint32_t start = info.getHeader(recording).startSector;
    writeWithPause(handle, static_cast<std::uint8_t>(start >> 8));
    sleepMs(kStepPauseMs);
    writeWithPause(handle, static_cast<std::uint8_t>(start));
}

void AttachedDeviceList_ROQs::applyRecordingInfoReply(DatxHeader& header, const std::uint8_t* reply)
{
    const std::uint32_t timeBase = device_clock::le32(reply + kTimeBaseOffset);
    const std::uint32_t startOffset = device_clock::le32(reply + kStartOffsetOffset);
    // Four erased bytes stand for a missing time base. The start then stays at the clock's epoch
    // and gets no lead.
    const bool valid = !std::all_of(reply, reply + 4, [](std::uint8_t b) { return b == kErased; });
    DateTime start = device_clock::kEpoch;
    if (valid) {
        // 64 bits hold the time base, the period and the offset together, where 32 could overflow.
        // A time base of 100 gets the period added, one of 300000000 is used as it is.
        std::uint64_t t = timeBase;
        if (t < kWrappedTimeBase)
            t += device_clock::kPeriodSeconds;
        start = device_clock::plusSeconds(start, static_cast<std::int64_t>(t + startOffset));
    }
    header.startDateTime = start;
    header.updateSampleCount();
    header.recordingStatusA = reply[kStatusOffset];
    header.startOffsetSeconds = startOffset;
    header.timeBaseSeconds = timeBase + device_clock::kPeriodSeconds;
    // A long recording stored as starting at 10:20 is put at 10:05. Short ones keep the stored
    // start until estimateStartFromLastSector corrects them.
    if (valid && !isShortRecording(header))
        start = device_clock::plusSeconds(start, -kLongRecordingLeadSeconds);
    header.startDateTime = start;
    // Counted again because the start may have moved.
    header.updateSampleCount();
}

void AttachedDeviceList_ROQs::readRecordingInfoReply(AttachedDevice& device, RecordingInfo& info, unsigned recording)
{
    std::array<std::uint8_t, kRecordingInfoReplyBytes> reply{};
    // An incomplete reply leaves the header as it was.
    if (readReplyBytes(device.getFtdiHandle(), reply.data(), kRecordingInfoReplyBytes) != kRecordingInfoReplyBytes) {
        device.setRecordingInfoRead(false);
        return;
    }
    applyRecordingInfoReply(info.getHeader(recording), reply.data());
    device.setRecordingInfoRead(true);
}

// `sector` must hold kSectorBytes bytes. With the first erased byte at position 100 the result is
// 15 * 100 / 4 = 375 s; at position 0 it is 0. Multiplying first keeps partial groups: 2 bytes
// give 7 s.
std::optional<int> AttachedDeviceList_ROQs::secondsBeforeFromLastSector(const std::uint8_t* sector)
{
    const std::uint8_t* end = sector + kSectorBytes;
    const auto n = static_cast<int>(std::find(sector, end, kErased) - sector);
    if (n >= static_cast<int>(kSectorBytes))
        return std::nullopt;
    return kSecondsPerFourBytes * n / 4;
}

void AttachedDeviceList_ROQs::estimateStartFromLastSector(AttachedDevice& device, RecordingInfo& info,
                                                          unsigned recording)
{
    DatxHeader& header = info.getHeader(recording);
    if (!isShortRecording(header))
        return;
    // With start 5 and stop 6 this reads sector 5; with both at 5 it reads that one.
    const std::uint32_t sector = header.stopSector != header.startSector ? header.stopSector - 1 : header.stopSector;
    FT_HANDLE handle = device.getFtdiHandle();
    if (!writeWithPause(handle, kReadSector))
        return;
    // Low byte first here. Both bytes are sent before either result is tested.
    const bool low = writeWithPause(handle, static_cast<std::uint8_t>(sector));
    sleepMs(kStepPauseMs);
    const bool high = writeWithPause(handle, static_cast<std::uint8_t>(sector >> 8));
    if (!low || !high)
        return;
    sleepMs(kStepPauseMs);
    std::array<std::uint8_t, kSectorBytes> bytes{};
    if (readReplyBytes(handle, bytes.data(), kSectorBytes) != kSectorBytes)
        return;
    const std::optional<int> before = secondsBeforeFromLastSector(bytes.data());
    // Waiting before the purge also catches bytes that trail in after the sector, so they cannot
    // get into the next recording's read.
    sleepMs(kAfterSectorReadMs);
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    if (before) {
        header.startDateTime = device_clock::plusSeconds(header.startDateTime, -*before);
        header.updateSampleCount();
    }
    // A full sector gives no estimate: the start stays as it is and the device is marked as not
    // read.
    device.setRecordingInfoRead(before.has_value());
}

}  // namespace kiv
