/*
 * Tests how creators are stored under a key and asked to make objects, then the lookup tables that
 * translate algorithm codes. The first tests fill local registries with small product classes, so
 * duplicates, unknown keys and deletion can be observed without touching shared state. The later
 * ones use process-wide registries, which keep what earlier tests registered, so their checks have
 * to hold in whatever order the tests run.
 */
#include "core/analysis/CreatorRegistries.h"

#include <gtest/gtest.h>

#include "core/analysis/AnalysisCodeTables.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/DiceAbsSumDiff15s.h"
#include "core/analysis/FactoryCreator.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/UniqueCreator.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/exports/registerExportTypes.h"

namespace kiv {
namespace {

// The virtual destructor lets a product be deleted through this base and makes the dynamic_cast in
// the tests possible.
struct Product {
    virtual ~Product() = default;
    std::string key;
    std::string name;
};

struct KeyedProduct : Product {
    explicit KeyedProduct(const std::string& k) { key = k; }
};

// Changes the key it is given, so a creator that wrongly replaced the first one would show in the
// product's key.
struct OtherKeyedProduct : Product {
    explicit OtherKeyedProduct(const std::string& k) { key = "other " + k; }
};

struct NamedProduct : Product {};

// Shared by the whole file, so a test that reads it sets it to 0 first.
int creatorsDeleted = 0;

// Makes the deletion of a creator visible, also when it is deleted through its base class.
template <typename Derived>
struct CountedCreator : UniqueCreator<Derived, Product> {
    ~CountedCreator() override { ++creatorsDeleted; }
};

TEST(CreatorRegistries, FirstCreatorWinsAndTheLaterOneIsDeleted)
{
    CreatorRegistry<std::string, UniqueCreatorBase<Product>> registry;
    creatorsDeleted = 0;
    EXPECT_TRUE(registerCreator(registry, "EXPORT_EVENTS", std::make_unique<CountedCreator<KeyedProduct>>()));
    EXPECT_FALSE(registerCreator(registry, "EXPORT_EVENTS", std::make_unique<CountedCreator<OtherKeyedProduct>>()));
    // The rejected creator is gone while the registry still lives. The kept one is deleted when
    // the registry goes out of scope, after this check.
    EXPECT_EQ(creatorsDeleted, 1);
    EXPECT_EQ(registry.size(), 1u);

    auto first = createFromRegistry(registry, "EXPORT_EVENTS");
    auto second = createFromRegistry(registry, "EXPORT_EVENTS");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<KeyedProduct*>(first.get()), nullptr);
    EXPECT_EQ(first->key, "EXPORT_EVENTS");
    EXPECT_NE(first.get(), second.get()) << "every call makes a new object";
    EXPECT_EQ(createFromRegistry(registry, "EXPORT_NOTHING"), nullptr);
    EXPECT_EQ(createFromRegistry(registry, "export_events"), nullptr) << "keys match exactly";
}

TEST(CreatorRegistries, FactoryCreatorNamesTheAlgorithmAfterItsKey)
{
    CreatorRegistry<std::string, FactoryCreatorBase<Product>> registry;
    // NamedProduct has no constructor that takes a key, so the name checked below has to be set by
    // the creator.
    registerCreator(registry, "VANE", std::make_unique<FactoryCreator<NamedProduct, Product>>());
    registerCreator(registry, "ANALYSIS_VB_EQUIVALENT", std::make_unique<FactoryCreator<NamedProduct, Product>>());
    EXPECT_EQ(createFromRegistry(registry, "VANE")->name, "VANE");
    EXPECT_EQ(createFromRegistry(registry, "ANALYSIS_VB_EQUIVALENT")->name, "ANALYSIS_VB_EQUIVALENT");
}

TEST(CreatorRegistries, ProcessWideRegistriesAreMadeOnceAndKept)
{
    EXPECT_EQ(&getExportRegistry(), &getExportRegistry());
    EXPECT_EQ(&getRangeDataRegistry(), &getRangeDataRegistry());
    registerExportTypes();
    registerPostAnalysisTypes();
    // The registries are shared by the process, so absent keys are checked here and not a total
    // size.
    EXPECT_EQ(getExportRegistry().count("EXPORT_NOT_A_KEY"), 0u);
    EXPECT_EQ(getPostAnalysisRegistry().count("PA_NOT_A_KEY"), 0u);
    EXPECT_EQ(getAnalysisAlgorithmRegistry().count("NOT_AN_ALGORITHM"), 0u);
}

TEST(CreatorRegistries, EveryPostAnalysisIsMadeByItsKey)
{
    registerPostAnalysisTypes();
    const auto make = [](const char* key) { return createFromRegistry(getPostAnalysisRegistry(), key); };
    EXPECT_TRUE(dynamic_cast<RiseSitTimesV2*>(make(RiseSitTimesV2::kKey).get()));
    EXPECT_TRUE(dynamic_cast<DailySummaries*>(make(DailySummaries::kKey).get()));
    EXPECT_TRUE(dynamic_cast<DiceAbsSumDiff15s*>(make(DiceAbsSumDiff15s::kKey).get()));
}

TEST(CreatorRegistries, RangeTypesNeedTheirRegistration)
{
    // The second round repeats both registrations on a filled registry, and the size has to stay
    // the same.
    for (int round = 0; round < 2; ++round) {
        registerValidatorRangeTypes();
        registerAnalyserRangeTypes();
        EXPECT_EQ(getRangeDataRegistry().size(), 27u) << "registering again adds nothing";
    }

    KivRangeDataList_Fast list;
    EXPECT_TRUE(list.addRange(0, 9, RANGE_NON_WEAR));
    // A type value without a registered class is refused, and the list keeps just the range it
    // had.
    EXPECT_FALSE(list.addRange(20, 29, static_cast<KivRangeType>(4)));
    EXPECT_EQ(list.count(), 1u);
}

TEST(AnalysisCodeTables, TranslateCodesKeysVersionsAndStatuses)
{
    EXPECT_EQ(AlgorithmCodeNames.at("VANE"), "ANALYSIS_VB_EQUIVALENT");
    EXPECT_EQ(AlgorithmNameCodes.at("ANALYSIS_VALI"), "VALI");
    // Equal sizes and the loop below together prove the tables are exact inverses: a name shared
    // by two codes would leave the reverse table shorter.
    EXPECT_EQ(AlgorithmNameCodes.size(), AlgorithmCodeNames.size());
    for (const auto& [code, name] : AlgorithmCodeNames)
        EXPECT_EQ(AlgorithmNameCodes.at(name), code);
    EXPECT_EQ(AlgorithmCodeVersions.at("CREA"), "1.2");
    // at() throws for a missing key, so a caller must know that the code is present or be ready to
    // catch.
    EXPECT_THROW(AlgorithmCodeVersions.at("TEAL"), std::out_of_range);
    EXPECT_THROW(AlgorithmCodeNames.at("NULL"), std::out_of_range);

    EXPECT_EQ(analysisStatusToString(0), "no analysis");
    EXPECT_EQ(analysisStatusToString(2), "analysis data mismatch");
    // 3 and -1 have no text of their own and get the fallback instead of an error.
    EXPECT_EQ(analysisStatusToString(3), "Unknown");
    EXPECT_EQ(analysisStatusToString(-1), "Unknown");
}

}  // namespace
}  // namespace kiv
