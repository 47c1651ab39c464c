#pragma once
// Stepping or cycling range with its step events, one per stride.

#include <map>

#include "core/analysis/KivRangeData.h"
#include "core/analysis/StepEvent.h"

namespace kiv {

class KivRangeData_Stepping : public KivRangeData {
public:
    explicit KivRangeData_Stepping(KivRangeType type) : KivRangeData(type) {}

    void absorb(const KivRangeData& other) override;
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;
    void trimBefore(std::uint32_t sample) override;
    void trimAfter(std::uint32_t sample) override;
    void readXml(const tinyxml2::XMLElement& element) override;
    void writeXml(tinyxml2::XMLElement& element) const override;

    std::map<std::uint32_t, StepEvent> steps;
    // Two steps to each stride's event.
    std::int32_t stepCount() const { return 2 * static_cast<std::int32_t>(steps.size()); }
    float cadence = 0.0f;

private:
    bool holds(std::int64_t sample) const { return sample >= firstSample && sample <= lastSample; }
};

}  // namespace kiv
