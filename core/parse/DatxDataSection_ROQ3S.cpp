#include "core/parse/DatxDataSection_ROQ3S.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "core/parse/ByteFields.h"
#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {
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
        if (b[0] != UPRIGHT_RUN && b[0] != SEDENTARY_RUN) {
            appendPlain(b);
            at += RECORD_BYTES;
            continue;
        }
        RoqPeriodRecord run;
        run.upright = b[0] == UPRIGHT_RUN ? 1 : 0;
        run.periods = b[1];
        run.meanX = b[4];
        run.meanY = b[5];
        run.meanZ = b[6];
        records.push_back(run);
        total_ += SECONDS_PER_PERIOD * b[1];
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
    r.upright = b[0] < SEDENTARY_FROM ? 1 : 0;
    r.steppingAtStart = b[0] >= STEPPING_AT_START_FROM ? 1 : 0;
    r.steps = b[0] & STEPS_MASK;
    r.steppingSeconds = static_cast<float>(b[1]) * TENTHS;
    r.periods = 1;
    r.meanX = PLAIN_MEAN_X;
    r.meanY = PLAIN_MEAN_Y;
    r.meanZ = PLAIN_MEAN_Z;
    r.absSumDiff = bytes::u16le(b + 2) + bytes::u16le(b + 4);
    records.push_back(r);
    total_ += SECONDS_PER_PERIOD;
}

}  // namespace kiv
