#pragma once
// Fills the analysis-algorithm registry. Every analyser calls it; a key keeps the first
// creator it gets, so later calls change nothing.

namespace kiv {

void registerAnalysisAlgorithmTypes();

}  // namespace kiv
