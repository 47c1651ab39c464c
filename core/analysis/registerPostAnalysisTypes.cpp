#include "core/analysis/registerPostAnalysisTypes.h"

#include "core/analysis/CreatorRegistries.h"

namespace kiv {

// Post-analyses are registered here, in their fixed order, as each one is built.
void registerPostAnalysisTypes() { getPostAnalysisRegistry(); }

}  // namespace kiv
