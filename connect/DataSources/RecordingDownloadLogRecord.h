/*
 * Carries the facts of a download as a plain value: whoever fills it assigns the public fields
 * directly, and const getters hand them on unchecked. Numbers start at 0 and texts empty, so a
 * field nobody filled reads the same as one given that value. The two times become text only when
 * asked for.
 */
#pragma once
// One download of one logger, for the downloads table.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

struct RecordingDownloadLogRecord {
    // Formatted anew on each call and returned by value, so the text may outlive the record.
    std::string getTimeText() const { return time.toStringWithMilliseconds(); }
    // Refers to the field itself: the reference dangles once the record is gone and shows later
    // assignments. The other getters returning a reference behave alike.
    const std::string& getSerial() const { return serial; }
    std::int32_t getFirmware() const { return firmware; }
    const std::string& getDeviceTypeText() const { return deviceTypeText; }
    const std::string& getProductionCode() const { return productionCode; }
    // The names the log database reads the two texts by (device_type, device_code).
    const std::string& getDeviceType() const { return deviceTypeText; }
    // Shares its field with getProductionCode, so both names give the same text.
    const std::string& getDeviceCode() const { return productionCode; }
    const std::string& getDeviceFamily() const { return deviceFamily; }
    // A C++ stream prints this eight-bit type as a character: convert it to int first, or 1 comes
    // out as the control character 0x01.
    std::uint8_t getMotiDockConnected() const { return motiDockConnected; }
    const std::string& getMotiDockSerial() const { return motiDockSerial; }
    std::int32_t getUsbLocation() const { return usbLocation; }
    std::int32_t getDownloadResult() const { return downloadResult; }
    std::int32_t getRecordingStartCondition() const { return recordingStartCondition; }
    std::int32_t getRecordingStopCondition() const { return recordingStopCondition; }
    std::int32_t getFileSize() const { return fileSize; }
    const std::string& getRecordingId() const { return recordingId; }
    const std::string& getDownloadId() const { return downloadId; }
    std::string getRecordingStartTimeText() const { return recordingStartTime.toStringWithMilliseconds(); }
    std::int32_t getRecordingStartSecondsOffset() const { return recordingStartSecondsOffset; }
    std::int32_t getRecordingDuration() const { return recordingDuration; }
    std::int32_t getRecordingDurationOnSetup() const { return recordingDurationOnSetup; }
    std::int32_t getStartSector() const { return startSector; }
    std::int32_t getStopSector() const { return stopSector; }
    std::int32_t getSamplingFrequency() const { return samplingFrequency; }
    std::int32_t getNumBits() const { return numBits; }
    std::int32_t getSensitivity() const { return sensitivity; }
    std::int32_t getCompressionBits() const { return compressionBits; }

    DateTime time;
    std::string serial;
    std::int32_t firmware = 0;
    std::string deviceTypeText;
    std::string productionCode;
    std::string deviceFamily;
    std::uint8_t motiDockConnected = 0;
    std::string motiDockSerial;
    std::int32_t usbLocation = 0;
    std::int32_t downloadResult = 0;
    std::int32_t recordingStartCondition = 0;
    std::int32_t recordingStopCondition = 0;
    // Signed, so the largest size it holds is 2147483647; an unsigned 32-bit size of 2147483648
    // would turn negative here.
    std::int32_t fileSize = 0;
    std::string recordingId;
    std::string downloadId;
    DateTime recordingStartTime;
    std::int32_t recordingStartSecondsOffset = 0;
    std::int32_t recordingDuration = 0;
    std::int32_t recordingDurationOnSetup = 0;
    std::int32_t startSector = 0;
    std::int32_t stopSector = 0;
    std::int32_t samplingFrequency = 0;
    std::int32_t numBits = 0;
    std::int32_t sensitivity = 0;
    std::int32_t compressionBits = 0;
};

}  // namespace kiv
