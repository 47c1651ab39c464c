#pragma once
// Settings of a verification run, owned by the file manager and copied into each file's
// validation before it runs.

#include <cstdint>
#include <string>

namespace kiv {

class ProcessingOptions {
public:
    // Four-letter algorithm code; the batch processor turns it into an analysis key.
    void setAnalysisCode(const std::string& code) { analysisCode = code; }

    std::string analysisCode = "VANE";
    std::int32_t validationHours = 24;
    bool invertedWearCorrection = false;
};

}  // namespace kiv
