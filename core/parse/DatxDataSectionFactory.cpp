#include "core/parse/DatxDataSectionFactory.h"

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_KinetorMicro.h"
#include "core/parse/DatxDataSection_ROQ2.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxDataSection_ROQ8.h"

namespace kiv {

namespace {

using SectionMaker = std::unique_ptr<DatxDataSection> (*)();

template <class Section>
std::unique_ptr<DatxDataSection> make()
{
    return std::make_unique<Section>();
}

struct SectionByCode {
    int deviceCode;
    SectionMaker maker;
};

constexpr SectionByCode kSections[] = {
    {2, &make<DatxDataSection_ROQ2>},          {41, &make<DatxDataSection_ROQ3S>},
    {81, &make<DatxDataSection_ROQ8>},         {6, &make<DatxDataSection_KIV8>},
    {8, &make<DatxDataSection_KIV8>},          {82, &make<DatxDataSection_KinetorMicro>},
};

}  // namespace

std::unique_ptr<DatxDataSection> createDataSection(int deviceCode)
{
    for (const SectionByCode& entry : kSections) {
        if (entry.deviceCode == deviceCode) {
            return entry.maker();
        }
    }
    return std::make_unique<DatxDataSection_Accelerometer>();
}

}  // namespace kiv
