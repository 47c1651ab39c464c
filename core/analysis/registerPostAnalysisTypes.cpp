#include "core/analysis/registerPostAnalysisTypes.h"

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/DiceAbsSumDiff15s.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/UniqueCreator.h"

namespace kiv {

// Post-analyses are registered here, in their fixed order, as each one is built.
void registerPostAnalysisTypes()
{
    registerCreator(getPostAnalysisRegistry(), RiseSitTimesV2::kKey,
                    std::make_unique<UniqueCreator<RiseSitTimesV2, PostAnalysis>>());
    registerCreator(getPostAnalysisRegistry(), DailySummaries::kKey,
                    std::make_unique<UniqueCreator<DailySummaries, PostAnalysis>>());
    registerCreator(getPostAnalysisRegistry(), DiceAbsSumDiff15s::kKey,
                    std::make_unique<UniqueCreator<DiceAbsSumDiff15s, PostAnalysis>>());
}

}  // namespace kiv
