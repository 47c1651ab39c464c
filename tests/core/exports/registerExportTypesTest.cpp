#include <gtest/gtest.h>

#include "core/analysis/CreatorRegistries.h"
#include "core/exports/KivExport.h"
#include "core/exports/exportRegistryTables.h"
#include "core/exports/registerExportTypes.h"

namespace kiv {
namespace {

TEST(registerExportTypes, EveryRegisteredExportIsDescribedAndMadeWithItsKey)
{
    registerExportTypes();
    ASSERT_FALSE(getExportRegistry().empty());
    for (const auto& [key, creator] : getExportRegistry()) {
        EXPECT_EQ(ExportRegistryDescriptions().count(key), 1u) << key;
        EXPECT_EQ(creator->create(key)->exportKey, key);
    }
    for (const auto& [key, required] : ExportRequiredPostAnalyses())
        EXPECT_EQ(ExportRegistryDescriptions().count(key), 1u) << key;
}

}  // namespace
}  // namespace kiv
