#include "core/exports/registerExportTypes.h"

#include "core/analysis/CreatorRegistries.h"

namespace kiv {

// Exports are registered here, in their fixed order, as each one is built.
void registerExportTypes() { getExportRegistry(); }

}  // namespace kiv
