#pragma once
// Statistics record of an upright bout. Nothing fills it yet; it is copied with the bout.

#include <cstdint>
#include <map>

namespace kiv {

class UprightStats {
public:
    virtual ~UprightStats() = default;

    std::map<std::uint32_t, std::int32_t> entries;
    std::int32_t windowSeconds = 20;
    bool enabled = true;
    std::int32_t value0 = 0;
    std::int32_t value1 = 0;
};

}  // namespace kiv
