/*
 * Decodes eight-byte activity records into period records and adds up the seconds they cover.
 * appendRecords() copies totalSeconds into the 64-bit total_, lets appendUntilTerminator() and
 * appendPlain() add to it, and stores it back capped, so a further call goes on from the earlier
 * sum. A run record becomes one entry for many periods, and the plain record behind it is decoded
 * in the same step.
 */
#include "core/parse/DatxDataSection_ROQ3S.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "core/parse/ByteFields.h"
#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {
// Byte positions within a record: the code, then what a run or a plain record holds.
constexpr std::size_t kCodeAt = 0;
constexpr std::size_t kRunPeriodsAt = 1;
constexpr std::size_t kRunMeanXAt = 4;
constexpr std::size_t kRunMeanYAt = 5;
constexpr std::size_t kRunMeanZAt = 6;
constexpr std::size_t kSteppingTenthsAt = 1;
// The activity sum is stored as two 16-bit parts to be added.
constexpr std::size_t kActivityFirstPartAt = 2;
constexpr std::size_t kActivitySecondPartAt = 4;
constexpr std::uint8_t kUprightRun = 253;
constexpr std::uint8_t kSedentaryRun = 254;
constexpr std::uint8_t kSedentaryFrom = 128;
constexpr std::uint8_t kSteppingAtStartFrom = 64;
constexpr std::uint8_t kStepsMask = 0x3F;
constexpr float kTenths = 0.1f;
// Means of a plain record: 0 g, 0 g and +1 g at the 2 g range.
constexpr std::uint16_t kPlainMeanX = 128;
constexpr std::uint16_t kPlainMeanY = 128;
constexpr std::uint16_t kPlainMeanZ = 192;

// A code of 0 alone does not end the data: with a nonzero byte elsewhere it is an upright record
// without steps.
bool isTerminator(const std::uint8_t* b)
{
    return std::all_of(b, b + DatxDataSection_ROQ3S::kRecordBytes, [](std::uint8_t v) { return v == 0; });
}
}  // namespace

void DatxDataSection_ROQ3S::reset()
{
    clearData();
    records.clear();
}

bool DatxDataSection_ROQ3S::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    totalSeconds = 0;
    std::vector<std::uint8_t> bytes;
    readSectionBytes(in, fileLength, bytes);
    appendRecords(bytes);
    return true;
}

void DatxDataSection_ROQ3S::appendRecords(const std::vector<std::uint8_t>& bytes)
{
    total_ = totalSeconds;
    appendUntilTerminator(bytes);
    // Hundreds of millions of records could count more seconds than the 32-bit total holds.
    totalSeconds = static_cast<std::int32_t>(std::min<std::int64_t>(total_, std::numeric_limits<std::int32_t>::max()));
}

void DatxDataSection_ROQ3S::appendUntilTerminator(const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 0;
    while (at + kRecordBytes < bytes.size()) {
        const std::uint8_t* b = bytes.data() + at;
        if (isTerminator(b))
            return;
        // The run codes also fall in the sedentary range from 128 up, so they are sorted out
        // before a record is decoded as plain.
        if (b[kCodeAt] != kUprightRun && b[kCodeAt] != kSedentaryRun) {
            appendPlain(b);
            at += kRecordBytes;
            continue;
        }
        RoqPeriodRecord run;
        run.upright = b[kCodeAt] == kUprightRun ? 1 : 0;
        run.periods = b[kRunPeriodsAt];
        run.meanX = b[kRunMeanXAt];
        run.meanY = b[kRunMeanYAt];
        run.meanZ = b[kRunMeanZAt];
        records.push_back(run);
        // A run of 40 periods adds 600 seconds, while records grows by a single entry.
        total_ += kSecondsPerPeriod * b[kRunPeriodsAt];
        if (at + 2 * kRecordBytes > bytes.size()) {
            KIVLOG(WARNING) << "ROQ3S run record without its following record at the end of the data";
            return;
        }
        // The record behind a run is taken as plain without a look at its code.
        appendPlain(b + kRecordBytes);
        at += 2 * kRecordBytes;
    }
}

// Code 70 is below 128 and at least 64, so it means upright and stepping at the start, with 70 &
// 0x3F = 6 steps.
void DatxDataSection_ROQ3S::appendPlain(const std::uint8_t* b)
{
    RoqPeriodRecord r;
    r.upright = b[kCodeAt] < kSedentaryFrom ? 1 : 0;
    r.steppingAtStart = b[kCodeAt] >= kSteppingAtStartFrom ? 1 : 0;
    r.steps = b[kCodeAt] & kStepsMask;
    r.steppingSeconds = static_cast<float>(b[kSteppingTenthsAt]) * kTenths;
    r.periods = 1;
    r.meanX = kPlainMeanX;
    r.meanY = kPlainMeanY;
    r.meanZ = kPlainMeanZ;
    // Each part holds up to 65535, so the sum can reach 131070 and needs more than 16 bits.
    r.absSumDiff = bytes::u16le(b + kActivityFirstPartAt) + bytes::u16le(b + kActivitySecondPartAt);
    records.push_back(r);
    total_ += kSecondsPerPeriod;
}

}  // namespace kiv
