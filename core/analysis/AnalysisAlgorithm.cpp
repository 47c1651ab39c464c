/*
 * Gives the base neutral defaults: analysing leaves the outputs untouched and every section is
 * accepted.
 */
#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

std::int32_t AnalysisAlgorithm::analyse(const AlgorithmInputs&, AlgorithmOutputs&)
{
    return kStatusNoAnalysis;
}

bool AnalysisAlgorithm::canProcess(const DatxDataSection&) const
{
    return true;
}

}  // namespace kiv
