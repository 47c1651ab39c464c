#pragma once
// Base of the analysis algorithms: classifies one recording into the analyser's range lists in
// one call. The base is the analyser's placeholder between analyses: it analyses nothing.

#include <cstdint>
#include <string>

#include "core/parse/GuardedProgress.h"

namespace kiv {

class DatxDataSection;
struct AlgorithmInputs;
struct AlgorithmOutputs;

class AnalysisAlgorithm {
public:
    static constexpr std::int32_t kStatusNoAnalysis = 0;
    static constexpr std::int32_t kStatusOk = 1;
    static constexpr std::int32_t kStatusDataMismatch = 2;

    AnalysisAlgorithm() = default;
    AnalysisAlgorithm(const AnalysisAlgorithm&) = delete;
    AnalysisAlgorithm& operator=(const AnalysisAlgorithm&) = delete;
    virtual ~AnalysisAlgorithm() = default;

    // Safe from any thread while analyse runs.
    virtual double getProgress() const { return progress_.get(); }
    virtual std::string getVersion() const { return "1.0"; }
    virtual std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs);
    virtual bool canProcess(const DatxDataSection& section) const;

    void setProgress(double p) { progress_.set(p); }

    std::string name;
    // Samples per second of the sample numbers the algorithm writes.
    std::uint32_t sampleFrequency = 10;

private:
    GuardedProgress progress_;
};

}  // namespace kiv
