#pragma once
// A pass that marks non-wear in the main list of an analysis, looking only inside ranges of the
// given types; variants plug into the algorithms that run one.
#include <set>
#include <string>

#include "core/analysis/KivRangeType.h"

namespace kiv {

struct AlgorithmInputs;
struct AlgorithmOutputs;

class KivNonWearAlgorithm {
public:
    explicit KivNonWearAlgorithm(std::string name) : name(std::move(name)) {}
    KivNonWearAlgorithm(const KivNonWearAlgorithm&) = delete;
    KivNonWearAlgorithm& operator=(const KivNonWearAlgorithm&) = delete;
    virtual ~KivNonWearAlgorithm() = default;

    virtual void detect(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs,
                        const std::set<KivRangeType>& types) = 0;

    std::string name;
};

}  // namespace kiv
