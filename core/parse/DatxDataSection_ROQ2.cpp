#include "core/parse/DatxDataSection_ROQ2.h"

#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {
constexpr std::uint8_t NO_PAIR = 255;
constexpr std::uint8_t UPRIGHT_RUN = 253;
constexpr std::uint8_t SEDENTARY_RUN = 254;
constexpr std::uint8_t SEDENTARY_BIT = 0x80;
constexpr std::uint8_t CODE_VALUE_MASK = 0x7F;
constexpr std::int32_t LOWEST_CODE_VALUE = 2;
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
        if (code == NO_PAIR || count == NO_PAIR)
            continue;
        if (code == UPRIGHT_RUN || code == SEDENTARY_RUN) {
            records.insert(records.end(), count, Roq2EpochRecord{code == UPRIGHT_RUN ? std::uint8_t{1} : std::uint8_t{0}, 0});
            continue;
        }
        const std::int32_t value = code & CODE_VALUE_MASK;
        records.push_back({(code & SEDENTARY_BIT) ? std::uint8_t{0} : std::uint8_t{1},
                           value >= LOWEST_CODE_VALUE ? value : 0});
    }
}

}  // namespace kiv
