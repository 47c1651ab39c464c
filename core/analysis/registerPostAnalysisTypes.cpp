#include "core/analysis/registerPostAnalysisTypes.h"

#include <memory>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/UniqueCreator.h"

namespace kiv {

namespace {

struct PostAnalysisType {
    const char* key;
    std::unique_ptr<UniqueCreatorBase<PostAnalysis>> (*makeCreator)();
};

template <typename Analysis>
PostAnalysisType postAnalysisType()
{
    return {Analysis::kKey, []() -> std::unique_ptr<UniqueCreatorBase<PostAnalysis>> {
                return std::make_unique<UniqueCreator<Analysis, PostAnalysis>>();
            }};
}

// The order in which the post-analyses are registered. The rise-and-sit times come first and
// the 15-second dice faces last, each as it is built.
const std::vector<PostAnalysisType>& postAnalysisTypes()
{
    static const std::vector<PostAnalysisType> types = {
        postAnalysisType<DailySummaries>(),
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
