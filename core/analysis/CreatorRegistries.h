#pragma once
// The four process-wide registries: exports, post-analyses, analysis algorithms and range
// records. Each is made empty on first use and lives to the end of the process. They are
// filled on one thread before any worker starts and only read afterwards, so lookups take
// no lock.

#include <string>

#include "core/analysis/CreatorRegistry.h"
#include "core/analysis/FactoryCreatorBase.h"
#include "core/analysis/KivRangeType.h"
#include "core/analysis/UniqueCreatorBase.h"
#include "core/analysis/UniqueRangeCreatorBase.h"

namespace kiv {

class AnalysisAlgorithm;
class KivExport;
class KivRangeData;
class PostAnalysis;

using ExportRegistry = CreatorRegistry<std::string, UniqueCreatorBase<KivExport>>;
using PostAnalysisRegistry = CreatorRegistry<std::string, UniqueCreatorBase<PostAnalysis>>;
using AnalysisAlgorithmRegistry = CreatorRegistry<std::string, FactoryCreatorBase<AnalysisAlgorithm>>;
using RangeDataRegistry = CreatorRegistry<KivRangeType, UniqueRangeCreatorBase<KivRangeData>>;

ExportRegistry& getExportRegistry();
PostAnalysisRegistry& getPostAnalysisRegistry();
AnalysisAlgorithmRegistry& getAnalysisAlgorithmRegistry();
RangeDataRegistry& getRangeDataRegistry();

}  // namespace kiv
