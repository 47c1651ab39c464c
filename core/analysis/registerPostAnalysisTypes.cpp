#include "core/analysis/registerPostAnalysisTypes.h"

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/UniqueCreator.h"

namespace kiv {

// Post-analyses are registered here, in their fixed order, as each one is built.
void registerPostAnalysisTypes()
{
    registerCreator(getPostAnalysisRegistry(), DailySummaries::kKey,
                    std::make_unique<UniqueCreator<DailySummaries, PostAnalysis>>());
}

}  // namespace kiv
