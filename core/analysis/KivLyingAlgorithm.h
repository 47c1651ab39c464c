#pragma once
// A pass that marks lying in the main list of an analysis; variants plug into the algorithms
// that run one.
#include <string>

namespace kiv {

struct AlgorithmInputs;
struct AlgorithmOutputs;

class KivLyingAlgorithm {
public:
    explicit KivLyingAlgorithm(std::string name) : name(std::move(name)) {}
    KivLyingAlgorithm(const KivLyingAlgorithm&) = delete;
    KivLyingAlgorithm& operator=(const KivLyingAlgorithm&) = delete;
    virtual ~KivLyingAlgorithm() = default;

    virtual void reset() = 0;
    virtual void detect(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) = 0;

    std::string name;
};

}  // namespace kiv
