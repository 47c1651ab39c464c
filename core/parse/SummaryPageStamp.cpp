/*
 * Decodes a page's clock stamp from raw bytes: one shared reader takes the fields at fixed
 * distances from the base field, and the two public readers differ only in the byte order they
 * hand it.
 */
#include "core/parse/SummaryPageStamp.h"

#include <cstddef>

#include "core/parse/ByteFields.h"

namespace kiv {

namespace {
constexpr std::size_t kOffsetAt = 4;
constexpr std::size_t kTimeZoneAt = 8;

using ReadU32 = std::uint32_t (*)(const std::uint8_t*);

SummaryPageStamp read(const std::uint8_t* baseBytes, bool withTimeZone, ReadU32 u32)
{
    SummaryPageStamp s;
    s.base = u32(baseBytes);
    s.offset = u32(baseBytes + kOffsetAt);
    // Without a time zone the ninth byte is not touched, so eight readable bytes suffice and the
    // zone stays 0.
    if (withTimeZone)
        s.timeZoneQuarterHours = static_cast<std::int8_t>(baseBytes[kTimeZoneAt]);
    return s;
}
}  // namespace

SummaryPageStamp SummaryPageStamp::readBigEndian(const std::uint8_t* baseBytes, bool withTimeZone)
{
    return read(baseBytes, withTimeZone, &bytes::u32be);
}

SummaryPageStamp SummaryPageStamp::readLittleEndian(const std::uint8_t* baseBytes, bool withTimeZone)
{
    return read(baseBytes, withTimeZone, &bytes::u32le);
}

}  // namespace kiv
