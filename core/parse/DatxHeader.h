#pragma once
// The header record of one recording: which logger made it, how it was set up, when it ran,
// and the logger's setup history. Filled by the device connection reply by reply, or at once
// from a file's header block, a legacy ".cfg" text file or a ".cwa" header.

#include "core/parse/DateTime.h"
#include "core/parse/LoggerFeature.h"
#include "core/parse/SetupHistoryEntry.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kiv {

class DatxHeader {
public:
    static constexpr std::size_t kBlockLength = 1024;
    static constexpr std::size_t kLegacyBlockLength = 1023;
    // Values of `dataLayout`: the number of axes a recording holds.
    static constexpr int kSingleAxisLayout = 1;
    static constexpr int kMultiAxisLayout = 3;
    // The rate a logger with a magnetometer takes its samples at, whatever its rate byte says:
    // its files are read at it.
    static constexpr int kMagnetometerSampleRate = 20;


    void reset();

    bool operator==(const DatxHeader&) const = default;

    std::uint32_t getSetupStartOffsetSeconds() const { return setupStartOffsetSeconds; }
    int getSetupDurationSeconds() const;
    int getStartMode() const { return startMode; }
    int getStopReason() const { return stopReason; }
    std::uint8_t getStatusByte() const { return statusByte; }
    bool getLastSectorFlag() const { return lastSectorFlag; }

    std::string getSerialNumberString() const;
    void setSerialNumberFromString(const std::string& serial);
    std::string getStartModeString() const;
    std::string getStopReasonString() const;
    // The full scale in g of the range code.
    int getRangeG() const;
    // The logger's firmware writes a temperature into every sector.
    bool recordsTemperature() const;
    // Whether the logger of this type, code and firmware has `feature` (LoggerModels).
    bool hasFeature(LoggerFeature feature) const;

    int getDurationSeconds() const;
    void getDurationParts(unsigned& days, unsigned& hours, unsigned& minutes, unsigned& seconds) const;
    void setStopTimeFromDuration(int seconds);
    void setStopTimeFromLedFlashes();
    // The flashes counted at `flashRate`, where that is not the sample rate.
    void setStopTimeFromLedFlashes(int flashRate);
    void updateSampleCount();
    void parseVersionString();

    // Header block (1024 bytes; 1023 in legacy ".dat" files). `decodeBlock` returns a
    // DatxFileStatus: 2 ok, 5 no "header" marker, 6 no "header end" marker. The legacy year
    // rule applies to ".dat" files only.
    int decodeBlock(const std::vector<std::uint8_t>& block, bool legacyYearRule);
    // `block` must be 1024 zero bytes.
    void encodeBlock(std::vector<std::uint8_t>& block) const;
    void write(std::ostream& out) const;
    void decodeSetupHistory();

    // Legacy ".cfg" text file; `dataFileName` is the data file's name without folder or
    // extension. Returns 2; a line that is not a number throws std::invalid_argument, one
    // out of range std::out_of_range.
    int readConfigFile(std::istream& in, const std::string& dataFileName);

    bool isAxivityFile = false;
    int deviceType = -1;
    int deviceCode = -1;
    bool altSerialPrefix = false;
    bool serialKnown = false;
    std::array<std::uint8_t, 5> serialDigits{};
    std::uint32_t axivityDeviceId = 0;
    int firmwareVersion = 0;
    std::string versionText;
    std::string auxText1;
    std::string fileCode;
    std::string auxText2;
    std::string auxText3;
    std::uint32_t setupStartOffsetSeconds = 0;
    std::uint32_t ledFlashCount = 0;
    bool ledFlashCountValid = false;
    std::uint32_t setupDurationBlocks = 0;
    int dataLayout = 0;
    int bitResolution = 0;
    int sampleRate = 0;
    int setupNumber = 0;
    double fileLength = 0;
    DateTime startDateTime;
    DateTime stopDateTime;
    bool stopTimeDerived = false;
    int startMode = -1;
    int stopReason = -1;
    std::uint32_t startSector = 0;
    std::uint32_t stopSector = 0;
    std::uint8_t recordingStatusA = 0;
    std::uint8_t statusByte = 0;
    bool lastSectorFlag = false;
    bool infoFlag = false;
    int compression = 0;
    std::uint32_t sampleCount = 0;
    int rangeCode = -1;
    int payloadBytesPerSector = 0;
    std::uint16_t lastSectorWordA = 0;
    std::uint16_t lastSectorWordB = 0;
    std::uint8_t recordingStatusB = 0;
    std::uint8_t watchdogCount = 0;
    bool accelStuck = false;
    std::uint32_t timeBaseSeconds = 0;
    std::uint32_t startOffsetSeconds = 0;
    std::uint32_t stopOffsetSeconds = 0;
    DateTime downloadDateTime;
    int sectorCount = 0;
    std::uint32_t auxWord = 0;
    int versionMajor = 7;
    int versionMinor = 0;
    int versionPatch = 0;
    int versionBuild = 0;
    bool extendedPayload = false;
    std::vector<std::uint8_t> setupHistoryBlock;
    std::vector<SetupHistoryEntry> setupHistory;

private:
    // Seconds from start to stop; 0 when either is unknown or the stop comes first.
    std::int64_t measuredSeconds() const;
    // Samples covered by the LED flashes, in the logger's single-precision steps.
    float ledFlashSamples() const;
    void decodeIdentity(const std::vector<std::uint8_t>& block);
    void decodeTexts(const std::vector<std::uint8_t>& block);
    void decodeSampling(const std::vector<std::uint8_t>& block);
    void decodeStartTime(const std::vector<std::uint8_t>& block, bool legacyYearRule);
    void decodeStopTime(const std::vector<std::uint8_t>& block, bool legacyYearRule);
    void decodeDownloadTime(const std::vector<std::uint8_t>& block, bool legacyYearRule);
    void decodeSectorsAndStatus(const std::vector<std::uint8_t>& block);
};

}  // namespace kiv
