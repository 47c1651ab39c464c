#pragma once
// The binary ".kiv" records file of a recording: 36 zero bytes, then one 36-byte little-endian
// record per event (a step of a stepping or cycling range, or any other range). No count and
// no trailer: the length says how many records there are.

#include <cstdint>
#include <string>
#include <vector>

#include "core/exports/KivEventRecord.h"
#include "core/exports/KivExport.h"

namespace kiv {

class KivRangeData;

class ExportKivRecordsFile : public KivExport {
public:
    static constexpr const char* kKey = "EXPORT_KIV_RECORD_DATA";
    static constexpr std::size_t kHeaderBytes = 36;
    static constexpr std::size_t kRecordBytes = 36;

    using KivExport::KivExport;

    void run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder,
             const DateTime& batchStart, const std::string& batchTag, const ExportParameters& parameters) override;
    bool canExport(KivFileManager& manager, FileHandle handle) override;

    // Byte 12 of a record. The codes with a fraction ("2.1" cycling, "3.1" and "3.2" lying)
    // have no whole number of their own, so they are written 21, 31 and 32.
    static std::int8_t activityCodeByte(std::int32_t rangeType);
    // The file's bytes for `records`.
    static std::string encode(const std::vector<KivEventRecord>& records);

    std::vector<KivEventRecord> records;
    DateTime recordingStart;
    double startDayNumber = 0.0;
    std::uint32_t rangeSampleFrequency = 10;
    std::wstring outputPath;
    std::vector<std::uint16_t> vbSamples;
    std::vector<std::uint16_t> smoothedSamples;

private:
    void buildSteppingRecords(const KivRangeData& range);
    void buildRangeRecord(const KivRangeData& range, double algorithmRate);
    std::uint32_t computeRecordAbsSumDiff(std::uint32_t first, std::uint32_t last) const;
    KivEventRecord& appendRecord(std::uint32_t startSample, std::int32_t rangeType);

    std::int32_t stepCounter_ = 0;
};

}  // namespace kiv
