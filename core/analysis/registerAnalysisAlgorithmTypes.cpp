/*
 * Ties text keys to analysis algorithm classes, so that code holding only a key can get at a
 * creator for the class. The public function lists the pairs, and the helper template wraps each
 * class in a FactoryCreator and hands it to the shared registry. Because a key keeps its first
 * creator, a new entry needs a key that is not in the list yet, or it has no effect.
 */
#include "core/analysis/registerAnalysisAlgorithmTypes.h"

#include "core/analysis/AnalysisAlgorithm.h"
#include "core/analysis/AnalysisAlgorithm_KIV8.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/FactoryCreator.h"
#include "core/analysis/KivAnalysisAlgorithm_CREA.h"
#include "core/analysis/KivAnalysisAlgorithm_GHLA.h"
#include "core/analysis/KivAnalysisAlgorithm_KinetorMicro.h"
#include "core/analysis/KivAnalysisAlgorithm_ROQ.h"
#include "core/analysis/KivAnalysisAlgorithm_ROQ8.h"
#include "core/analysis/KivAnalysisAlgorithm_STAC.h"
#include "core/analysis/KivAnalysisAlgorithm_TEAL.h"
#include "core/analysis/KivAnalysisAlgorithm_TEAN.h"
#include "core/analysis/KivAnalysisAlgorithm_VANE.h"
#include "core/analysis/KivAnalysisAlgorithm_ValidationOnly.h"
#include "core/analysis/KivAnalysisAlgorithm_VbEquivalent.h"

namespace kiv {

namespace {

// Algorithm appears in no parameter, so it cannot be deduced and a call has to name it. The
// unique_ptr passes ownership of the creator on.
template <typename Algorithm>
void registerAlgorithm(const char* key)
{
    registerCreator(getAnalysisAlgorithmRegistry(), key,
                    std::make_unique<FactoryCreator<Algorithm, AnalysisAlgorithm>>());
}

}  // namespace

// Algorithms are registered here, in their fixed order, as each one is built.
void registerAnalysisAlgorithmTypes()
{
    registerAlgorithm<KivAnalysisAlgorithm_VbEquivalent>("ANALYSIS_VB_EQUIVALENT");
    registerAlgorithm<KivAnalysisAlgorithm_TEAL>("TEAL");
    registerAlgorithm<KivAnalysisAlgorithm_TEAN>("TEAN");
    registerAlgorithm<KivAnalysisAlgorithm_VANE>("VANE");
    registerAlgorithm<KivAnalysisAlgorithm_STAC>("STAC");
    registerAlgorithm<KivAnalysisAlgorithm_CREA>("CREA");
    registerAlgorithm<KivAnalysisAlgorithm_GHLA>("GHLA");
    // The key need not resemble the class name.
    registerAlgorithm<AnalysisAlgorithm_KIV8>("ANALYSIS_LAPTAC");
    registerAlgorithm<KivAnalysisAlgorithm_ROQ>("ANALYSIS_ROQ");
    registerAlgorithm<KivAnalysisAlgorithm_ROQ8>("ANALYSIS_ROQ8");
    registerAlgorithm<KivAnalysisAlgorithm_KinetorMicro>("ANALYSIS_KINETOR_MICRO");
    registerAlgorithm<KivAnalysisAlgorithm_ValidationOnly>("ANALYSIS_VALI");
}

}  // namespace kiv
