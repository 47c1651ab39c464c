#pragma once
// The rises and sits that the rise and sit file writes, in transition sample order: those whose
// transition took longer than 0.1 s (single precision). The capacity file counts and times the
// same ones, so that its figures describe the rows of that file.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kiv {

class TransitionV2;

std::vector<const TransitionV2*> writtenRiseSits(
    const std::map<std::uint32_t, std::unique_ptr<TransitionV2>>& transitions);

}  // namespace kiv
