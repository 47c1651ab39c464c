/*
 * Copies a parameter record held through its base without slicing off derived fields. The name
 * picks the candidate class and a dynamic_cast confirms it before the derived copy constructor
 * runs.
 */
#include "core/analysis/AlgorithmParams.h"

#include "core/analysis/AlgorithmParams_TEAN.h"
#include "core/analysis/AlgorithmParams_VANE.h"
#include "core/analysis/AlgorithmParams_VbEquivalent.h"

namespace kiv {

std::unique_ptr<AlgorithmParams> AlgorithmParams::copyByName(const AlgorithmParams& source)
{
    if (source.name == AlgorithmParams_VANE::kName)
        if (const auto* vane = dynamic_cast<const AlgorithmParams_VANE*>(&source))
            return std::make_unique<AlgorithmParams_VANE>(*vane);
    if (source.name == AlgorithmParams_TEAN::kName)
        if (const auto* tean = dynamic_cast<const AlgorithmParams_TEAN*>(&source))
            return std::make_unique<AlgorithmParams_TEAN>(*tean);
    if (source.name == AlgorithmParams_VbEquivalent::kName)
        if (const auto* vb = dynamic_cast<const AlgorithmParams_VbEquivalent*>(&source))
            return std::make_unique<AlgorithmParams_VbEquivalent>(*vb);
    // Only the name survives here: the copy still answers to it but carries no option values.
    return std::make_unique<AlgorithmParams>(source.name);
}

}  // namespace kiv
