/*
 * Keeps one table of post-analysis keys and creator functions, and serves both public functions
 * from it. Registration and the key list therefore agree in content and order, and a new analysis
 * takes one more line in the table.
 */
#include "core/analysis/registerPostAnalysisTypes.h"

#include <memory>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/DiceAbsSumDiff15s.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/UniqueCreator.h"

namespace kiv {

namespace {

struct PostAnalysisType {
    const char* key;
    std::unique_ptr<UniqueCreatorBase<PostAnalysis>> (*makeCreator)();
};

// The lambda captures nothing, so it converts to the plain function pointer in the struct. A call
// makes a new creator, which leaves the constant table reusable.
template <typename Analysis>
PostAnalysisType postAnalysisType()
{
    return {Analysis::kKey, []() -> std::unique_ptr<UniqueCreatorBase<PostAnalysis>> {
                return std::make_unique<UniqueCreator<Analysis, PostAnalysis>>();
            }};
}

// The order in which the post-analyses are registered.
const std::vector<PostAnalysisType>& postAnalysisTypes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<PostAnalysisType> types = {
        postAnalysisType<RiseSitTimesV2>(),
        postAnalysisType<DailySummaries>(),
        postAnalysisType<DiceAbsSumDiff15s>(),
    };
    return types;
}

}  // namespace

void registerPostAnalysisTypes()
{
    for (const PostAnalysisType& type : postAnalysisTypes())
        registerCreator(getPostAnalysisRegistry(), type.key, type.makeCreator());
}

std::vector<std::string> postAnalysisTypeKeys()
{
    std::vector<std::string> keys;
    for (const PostAnalysisType& type : postAnalysisTypes())
        keys.emplace_back(type.key);
    return keys;
}

}  // namespace kiv
