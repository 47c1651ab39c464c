#pragma once
// One named value the batch processor hands to every export (for example the length of a
// custom epoch).

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct ExportParameter {
    std::string key;
    std::int64_t value = 0;
};

using ExportParameters = std::vector<ExportParameter>;

}  // namespace kiv
