// The export and post-analysis kinds a front end can ask for, in the order they are offered.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/exports/KivExport.h"
#include "core/exports/exportRegistryTables.h"
#include "core/exports/registerExportTypes.h"

namespace kiv {
namespace {

// The test compares whole vectors, so position matters as well as presence: a new kind has to be
// entered here at the place where it is offered.
const std::vector<std::string> kExportOrder = {
    "EXPORT_RISE_SITS",
    "EXPORT_EVENTS",
    "EXPORT_EVENTS_EX",
    "EXPORT_STEPPING_BOUTS",
    "EXPORT_UPRIGHT_BOUTS",
    "EXPORT_15S_EPOCHS",
    "EXPORT_CUSTOM_EPOCHS",
    "EXPORT_DAILY_SUMMARIES_SF",
    "EXPORT_AVERAGE_SUMMARIES_SF",
    "EXPORT_DAILY_VALIDATION_SF",
    "EXPORT_CAPACITY_SF",
    "EXPORT_BATTERY_PROFILES_SF",
    "EXPORT_FULL_UNCOMPRESSED_DATA",
    "EXPORT_BATTERY",
    "EXPORT_TEMPERATURE",
    "EXPORT_MAG_BAR",
    "EXPORT_INCLINATION_AM",
    "EXPORT_RAW_SECTOR_DATA",
    "EXPORT_RAW_SECTOR_SUMMARY",
    "EXPORT_PROCESSED_ACCEL_DATA",
    "EXPORT_PROCESSED_ACCEL_SUMMARY",
    "EXPORT_RAW_DATA_UNCOMPRESSED",
    "EXPORT_RAW_DATA_COMPRESSED",
    "EXPORT_ROQ8_DATA",
    "EXPORT_EVENTS_ROQ8",
    "EXPORT_SEDENTARY_BOUTS",
    "EXPORT_TIME_IN_BED_PER_DAY_SF",
    "EXPORT_KIV_RECORD_DATA",
};

// None of these is in the not-yet-built set, so the filter below returns this list whole.
const std::vector<std::string> kPostAnalysisOrder = {
    "PA_RISE_SIT_TIME_V2",
    "PA_DAILY_SUMMARIES",
    "PA_DICE_ABSSUMDIFF_15S",
};

// Kinds whose classes are still being written (events, bouts, epochs, rise and sit, the records
// file). Each leaves this list as it is registered.
const std::set<std::string> kNotYetBuilt = {
    "EXPORT_RISE_SITS",     "EXPORT_EVENTS",          "EXPORT_EVENTS_EX",      "EXPORT_STEPPING_BOUTS",
    "EXPORT_UPRIGHT_BOUTS", "EXPORT_15S_EPOCHS",      "EXPORT_CUSTOM_EPOCHS",  "EXPORT_EVENTS_ROQ8",
    "EXPORT_SEDENTARY_BOUTS", "EXPORT_KIV_RECORD_DATA",
};

// Drops the kinds not yet built and keeps the rest in their relative order. The full order can
// thus be written down ahead of time, and a kind falls into its place once its key leaves the set.
std::vector<std::string> builtOnly(const std::vector<std::string>& order)
{
    std::vector<std::string> built;
    std::copy_if(order.begin(), order.end(), std::back_inserter(built),
                 [](const std::string& key) { return kNotYetBuilt.count(key) == 0; });
    return built;
}

TEST(RegisteredKinds, ExportsInTheirOfferedOrder)
{
    // Compared before registration: the list of keys has to be complete and in order without the
    // registry having been filled.
    EXPECT_EQ(exportTypeKeys(), builtOnly(kExportOrder));
    registerExportTypes();
    for (const std::string& key : exportTypeKeys())
        EXPECT_EQ(getExportRegistry().count(key), 1u) << key;
    // Measured against the full order rather than the built part: 28 kinds are described although
    // 10 of them are not registered yet.
    EXPECT_EQ(ExportRegistryDescriptions().size(), kExportOrder.size());
}

TEST(RegisteredKinds, EveryRegisteredExportIsDescribedAndMadeWithItsKey)
{
    // Registers again rather than relying on the test before, so this test can run alone. When
    // both run in one process the registration happens twice and must tolerate that.
    registerExportTypes();
    // With an empty registry the loop below would check nothing and pass, so the test stops here
    // instead.
    ASSERT_FALSE(getExportRegistry().empty());
    for (const auto& [key, creator] : getExportRegistry()) {
        EXPECT_EQ(ExportRegistryDescriptions().count(key), 1u) << key;
        EXPECT_EQ(creator->create(key)->exportKey, key);
    }
    // A required post-analysis may be listed for a kind that is not registered yet, but its key
    // must have a description; this catches a misspelt key.
    for (const auto& [key, required] : ExportRequiredPostAnalyses())
        EXPECT_EQ(ExportRegistryDescriptions().count(key), 1u) << key;
}

TEST(RegisteredKinds, PostAnalysesInTheirOrder)
{
    EXPECT_EQ(postAnalysisTypeKeys(), builtOnly(kPostAnalysisOrder));
    registerPostAnalysisTypes();
    // A key that is listed but has no creator would give a null pointer here.
    for (const std::string& key : postAnalysisTypeKeys())
        EXPECT_NE(createFromRegistry(getPostAnalysisRegistry(), key), nullptr) << key;
}

}  // namespace
}  // namespace kiv
