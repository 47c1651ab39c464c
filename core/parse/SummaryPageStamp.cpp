#include "core/parse/SummaryPageStamp.h"

#include "core/parse/ByteFields.h"

namespace kiv {

SummaryPageStamp SummaryPageStamp::readBigEndian(const std::uint8_t* baseBytes, bool withTimeZone)
{
    SummaryPageStamp s;
    s.base = bytes::u32be(baseBytes);
    s.offset = bytes::u32be(baseBytes + 4);
    if (withTimeZone)
        s.timeZoneQuarterHours = static_cast<std::int8_t>(baseBytes[8]);
    return s;
}

SummaryPageStamp SummaryPageStamp::readLittleEndian(const std::uint8_t* baseBytes, bool withTimeZone)
{
    SummaryPageStamp s;
    s.base = bytes::u32le(baseBytes);
    s.offset = bytes::u32le(baseBytes + 4);
    if (withTimeZone)
        s.timeZoneQuarterHours = static_cast<std::int8_t>(baseBytes[8]);
    return s;
}

}  // namespace kiv
