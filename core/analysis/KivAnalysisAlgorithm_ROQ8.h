#pragma once
// Algorithm of the ROQ8 event records: the logger marks the seconds with steps in a map and
// counts the steps of the whole record.

#include "core/analysis/KivAnalysisAlgorithm_PerSecondRecords.h"

namespace kiv {

class KivAnalysisAlgorithm_ROQ8 : public KivAnalysisAlgorithm_PerSecondRecords {
public:
    bool canProcess(const DatxDataSection& section) const override;

protected:
    std::vector<Record> readRecords(const DatxDataSection& section) const override;
    bool placeStepEvents(const Record& record, KivRangeData_Stepping& range) const override;
};

}  // namespace kiv
