/*
 * The main ranges of an analysed recording become a flat list of event records, which is then
 * encoded and written in one go. run first derives two sample columns from the section's first
 * channel, one plain and one smoothed, because the builders read sample values and sums from them.
 * Ranges of a striding type give one record per stride, and other ranges give a single record.
 * Both kinds share stepCounter_, so ranges have to be visited in order for the running step total
 * to be right.
 */
#include "core/exports/ExportKivRecordsFile.h"

#include <bit>
#include <filesystem>

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/SampleSmoothing.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "core/exports/ExportFile.h"
#include "core/exports/computeSpanAbsSumDiff.h"
#include "core/exports/eventSpans.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/Utilities.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// Appends the value's bit pattern lowest byte first, whatever the byte order of the machine:
// 0x0102 becomes 02 01. The argument's type sets how many bytes are written. Single-byte fields
// cannot go through here, as bit_cast needs equal sizes and the smallest pattern is 16 bits.
template <typename Value>
void putLittleEndian(std::string& bytes, Value value)
{
    using Bits = std::conditional_t<sizeof(Value) == 8, std::uint64_t,
                                    std::conditional_t<sizeof(Value) == 4, std::uint32_t, std::uint16_t>>;
    const Bits bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// An index past the column reads as 0, so a range that outlasts the samples still gets a record.
std::uint16_t valueAt(const std::vector<std::uint16_t>& samples, std::uint32_t index)
{
    return index < samples.size() ? samples[index] : 0;
}

}  // namespace

bool ExportKivRecordsFile::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

std::int8_t ExportKivRecordsFile::activityCodeByte(std::int32_t rangeType)
{
    switch (rangeType) {
    case RANGE_NON_WEAR: return 4;
    case RANGE_SEDENTARY: return 0;
    case RANGE_PRIMARY_LYING: return 31;
    case RANGE_SECONDARY_LYING: return 32;
    case RANGE_UPRIGHT: return 1;
    case RANGE_STEPPING: return 2;
    case RANGE_CYCLING: return 21;
    case RANGE_HAPTIC: return 100;
    case RANGE_ENGAGEMENT: return 101;
    case RANGE_SEATED_TRANSPORT: return 5;
    // As a byte in the file this is 0xFF.
    default: return -1;
    }
}

void ExportKivRecordsFile::run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder,
                               const DateTime&, const std::string&, const ExportParameters&)
{
    if (!canExport(manager, handle))
        return;
    const DatxFileParser& parser = manager.getParser(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    recordingStart = analyser.startDateTime;
    startDayNumber = recordingStart.toDayNumber();
    rangeSampleFrequency = static_cast<std::uint32_t>(analyser.mainRanges.sampleFrequency);
    // appendRecord divides by this frequency, so without it no event could be timed.
    if (rangeSampleFrequency == 0)
        return;

    const auto& section = dynamic_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection());
    static const std::vector<std::uint16_t> none;
    // A section without channels yields an empty source column instead of a read from an empty
    // list.
    makeVbEquivalentSamples(section.channels.empty() ? none : section.channels.front(), vbSamples,
                            section.settings.fullScale(), section.settings.rangeG, section.settings.sampleRate, false);
    smoothSamples(vbSamples, smoothedSamples);

    stepCounter_ = 0;
    const double algorithmRate = analyser.getSampleFrequency();
    for (const auto& range : analyser.mainRanges.ranges()) {
        if (isStridingType(range->type))
            buildSteppingRecords(*range);
        else
            buildRangeRecord(*range, algorithmRate);
    }
    // The columns serve only the building of the records; encode does not need them.
    vbSamples.clear();
    smoothedSamples.clear();

    outputPath = outputFolder + L"/" + utf8ToWide(parser.getName()) + L".kiv";
    if (records.empty())
        return;
    // Everything is encoded before the file is touched, and the file is renamed into place
    // only once written whole.
    const std::string bytes = encode(records);
    ExportFile file(std::filesystem::path(outputPath), false, true);
    file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.commit();
}

// Adds a record with the fields that both builders share. Time is a day number with a fraction: at
// 10 samples per second, start sample 432000 is 432000 / 864000 = 0.5 day after the start. The
// returned reference points into the vector, so it must not be used after the next append.
KivEventRecord& ExportKivRecordsFile::appendRecord(std::uint32_t startSample, std::int32_t rangeType)
{
    KivEventRecord& record = records.emplace_back();
    record.startSample = startSample;
    record.time = startDayNumber + startSample / (static_cast<double>(rangeSampleFrequency) * 86'400.0);
    record.rangeType = rangeType;
    return record;
}

// The total is raised before it is stored, so the first step of the recording carries 1. It runs
// on across ranges: three strides, a sedentary range and two strides give 1, 2, 3, then 3, then 4,
// 5.
void ExportKivRecordsFile::buildSteppingRecords(const KivRangeData& range)
{
    // A range without entries is one step over the whole range, from its own first sample.
    forEachStride(range, rangeSampleFrequency, [&](const StrideSpan& stride) {
        KivEventRecord& record = appendRecord(stride.first, range.type);
        record.durationSeconds = stride.seconds;
        record.stepCount = 1;
        record.cumulativeSteps = ++stepCounter_;
        record.stepAmplitude = stride.amplitude;
        record.activityScore = stride.activityScore;
        record.sampleValue = static_cast<std::int16_t>(valueAt(smoothedSamples, stride.first));
        record.absSumDiff = computeRecordAbsSumDiff(stride.first, stride.last);
    });
}

// The step count and amplitude are not set here and keep the record's defaults, while the running
// total is copied without being raised.
void ExportKivRecordsFile::buildRangeRecord(const KivRangeData& range, double algorithmRate)
{
    const std::uint32_t first = range.firstSample;
    const std::uint32_t last = range.lastSample;
    KivEventRecord& record = appendRecord(first, range.type);
    record.cumulativeSteps = stepCounter_;
    record.durationSeconds = singlePrecisionSeconds(first, last, rangeSampleFrequency);
    record.activityScore = rangeActivityScore(range.type, first, last, algorithmRate);
    // An upright range takes its value from the smoothed column unless it opens the recording;
    // other types read the plain one.
    const bool smoothed = range.type == RANGE_UPRIGHT && first != 0;
    record.sampleValue = static_cast<std::int16_t>(valueAt(smoothed ? smoothedSamples : vbSamples, first));
    if (range.type != RANGE_DATA_ERROR)
        record.absSumDiff = computeRecordAbsSumDiff(first, last);
}

std::uint32_t ExportKivRecordsFile::computeRecordAbsSumDiff(std::uint32_t first, std::uint32_t last) const
{
    // A range reaching past the samples sums what there is of it.
    return columnAbsSumDiff(vbSamples, first, last);
}

// The order and widths of these writes are the file format. Time fills bytes 0 to 7, the start
// sample 8 to 11, the code 12, the amplitude 13 and 14, four floats 15 to 30, the sample value 31
// and the sum 32 to 35. Two records therefore make 36 + 2 * 36 = 108 bytes. Changing a field's
// type in the record can shift all that follows it.
std::string ExportKivRecordsFile::encode(const std::vector<KivEventRecord>& records)
{
    std::string bytes(kHeaderBytes, '\0');
    bytes.reserve(kHeaderBytes + records.size() * kRecordBytes);
    for (const KivEventRecord& record : records) {
        putLittleEndian(bytes, record.time);
        putLittleEndian(bytes, record.startSample);
        bytes += static_cast<char>(activityCodeByte(record.rangeType));
        putLittleEndian(bytes, static_cast<std::uint16_t>(record.stepAmplitude));
        putLittleEndian(bytes, static_cast<float>(record.durationSeconds));
        putLittleEndian(bytes, static_cast<float>(record.stepCount));
        putLittleEndian(bytes, static_cast<float>(record.cumulativeSteps));
        putLittleEndian(bytes, static_cast<float>(record.activityScore));
        // Just the low byte is kept, so a value of 300 is stored as 44.
        bytes += static_cast<char>(record.sampleValue & 0xFF);
        putLittleEndian(bytes, record.absSumDiff);
    }
    return bytes;
}

}  // namespace kiv
