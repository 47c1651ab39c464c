#include "core/analysis/CreatorRegistries.h"

namespace kiv {

namespace {

// Never freed: objects destroyed at exit may still look creators up.
template <typename Registry>
Registry& processWide()
{
    static auto* registry = new Registry;
    return *registry;
}

}  // namespace

ExportRegistry& getExportRegistry() { return processWide<ExportRegistry>(); }

PostAnalysisRegistry& getPostAnalysisRegistry() { return processWide<PostAnalysisRegistry>(); }

AnalysisAlgorithmRegistry& getAnalysisAlgorithmRegistry() { return processWide<AnalysisAlgorithmRegistry>(); }

RangeDataRegistry& getRangeDataRegistry() { return processWide<RangeDataRegistry>(); }

}  // namespace kiv
