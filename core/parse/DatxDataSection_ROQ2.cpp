/*
 * Expands (code, count) byte pairs into one record per epoch, where a run code stands for count
 * epochs and other codes for one.
 */
#include "core/parse/DatxDataSection_ROQ2.h"

#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {
constexpr std::uint8_t kNoPair = 255;
constexpr std::uint8_t kUprightRun = 253;
constexpr std::uint8_t kSedentaryRun = 254;
constexpr std::uint8_t kSedentaryBit = 0x80;
constexpr std::uint8_t kCodeValueMask = 0x7F;
constexpr std::int32_t kLowestCodeValue = 2;
}  // namespace

void DatxDataSection_ROQ2::reset()
{
    clearData();
    records.clear();
}

bool DatxDataSection_ROQ2::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    std::vector<std::uint8_t> bytes;
    readSectionBytes(in, fileLength, bytes);
    appendPairs(bytes);
    return true;
}

void DatxDataSection_ROQ2::appendPairs(const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint8_t code = bytes[i];
        const std::uint8_t count = bytes[i + 1];
        if (code == kNoPair || count == kNoPair)
            continue;
        // Both run codes also have the sedentary bit set, so they are tested before that bit is
        // read; otherwise 253 would become one sedentary epoch of value 125. A count of 0 adds
        // nothing.
        if (code == kUprightRun || code == kSedentaryRun) {
            records.insert(records.end(), count, Roq2EpochRecord{code == kUprightRun ? std::uint8_t{1} : std::uint8_t{0}, 0});
            continue;
        }
        // 0x85 gives a sedentary epoch of value 5; 0x01 gives an upright one whose value 1 is
        // below the limit and becomes 0.
        const std::int32_t value = code & kCodeValueMask;
        records.push_back({(code & kSedentaryBit) ? std::uint8_t{0} : std::uint8_t{1},
                           value >= kLowestCodeValue ? value : 0});
    }
}

}  // namespace kiv
