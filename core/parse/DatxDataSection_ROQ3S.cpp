#include "core/parse/DatxDataSection_ROQ3S.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "core/parse/ByteFields.h"
#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {
// Byte positions within a record: the code, then what a run or a plain record holds.
constexpr std::size_t CODE_AT = 0;
constexpr std::size_t RUN_PERIODS_AT = 1;
constexpr std::size_t RUN_MEAN_X_AT = 4;
constexpr std::size_t RUN_MEAN_Y_AT = 5;
constexpr std::size_t RUN_MEAN_Z_AT = 6;
constexpr std::size_t STEPPING_TENTHS_AT = 1;
// The activity sum is stored as two 16-bit parts to be added.
constexpr std::size_t ACTIVITY_FIRST_PART_AT = 2;
constexpr std::size_t ACTIVITY_SECOND_PART_AT = 4;
constexpr std::uint8_t UPRIGHT_RUN = 253;
constexpr std::uint8_t SEDENTARY_RUN = 254;
constexpr std::uint8_t SEDENTARY_FROM = 128;
constexpr std::uint8_t STEPPING_AT_START_FROM = 64;
constexpr std::uint8_t STEPS_MASK = 0x3F;
constexpr float TENTHS = 0.1f;
// Means of a plain record: 0 g, 0 g and +1 g at the 2 g range.
constexpr std::uint16_t PLAIN_MEAN_X = 128;
constexpr std::uint16_t PLAIN_MEAN_Y = 128;
constexpr std::uint16_t PLAIN_MEAN_Z = 192;

bool isTerminator(const std::uint8_t* b)
{
    return std::all_of(b, b + DatxDataSection_ROQ3S::RECORD_BYTES, [](std::uint8_t v) { return v == 0; });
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
    while (at + RECORD_BYTES < bytes.size()) {
        const std::uint8_t* b = bytes.data() + at;
        if (isTerminator(b))
            return;
        if (b[CODE_AT] != UPRIGHT_RUN && b[CODE_AT] != SEDENTARY_RUN) {
            appendPlain(b);
            at += RECORD_BYTES;
            continue;
        }
        RoqPeriodRecord run;
        run.upright = b[CODE_AT] == UPRIGHT_RUN ? 1 : 0;
        run.periods = b[RUN_PERIODS_AT];
        run.meanX = b[RUN_MEAN_X_AT];
        run.meanY = b[RUN_MEAN_Y_AT];
        run.meanZ = b[RUN_MEAN_Z_AT];
        records.push_back(run);
        total_ += SECONDS_PER_PERIOD * b[RUN_PERIODS_AT];
        if (at + 2 * RECORD_BYTES > bytes.size()) {
            KIVLOG(WARNING) << "ROQ3S run record without its following record at the end of the data";
            return;
        }
        appendPlain(b + RECORD_BYTES);
        at += 2 * RECORD_BYTES;
    }
}

void DatxDataSection_ROQ3S::appendPlain(const std::uint8_t* b)
{
    RoqPeriodRecord r;
    r.upright = b[CODE_AT] < SEDENTARY_FROM ? 1 : 0;
    r.steppingAtStart = b[CODE_AT] >= STEPPING_AT_START_FROM ? 1 : 0;
    r.steps = b[CODE_AT] & STEPS_MASK;
    r.steppingSeconds = static_cast<float>(b[STEPPING_TENTHS_AT]) * TENTHS;
    r.periods = 1;
    r.meanX = PLAIN_MEAN_X;
    r.meanY = PLAIN_MEAN_Y;
    r.meanZ = PLAIN_MEAN_Z;
    r.absSumDiff = bytes::u16le(b + ACTIVITY_FIRST_PART_AT) + bytes::u16le(b + ACTIVITY_SECOND_PART_AT);
    records.push_back(r);
    total_ += SECONDS_PER_PERIOD;
}

}  // namespace kiv
