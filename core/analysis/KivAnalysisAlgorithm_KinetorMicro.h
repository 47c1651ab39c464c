#pragma once
// Algorithm of the KinetorMicro records: the logger counts the steps of every second, so each
// second's steps are spread over that second.

#include "core/analysis/KivAnalysisAlgorithm_PerSecondRecords.h"

namespace kiv {

class KivAnalysisAlgorithm_KinetorMicro : public KivAnalysisAlgorithm_PerSecondRecords {
public:
    bool canProcess(const DatxDataSection& section) const override;

protected:
    std::vector<Record> readRecords(const DatxDataSection& section) const override;
    bool placeStepEvents(const Record& record, KivRangeData_Stepping& range) const override;
};

}  // namespace kiv
