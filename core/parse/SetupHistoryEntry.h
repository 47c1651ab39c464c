#pragma once
// One entry of the setup history that a logger keeps in its header block.

#include "core/parse/DateTime.h"

namespace kiv {

struct SetupHistoryEntry {
    int valid = 1;
    int index = 0;
    DateTime setupTime;
    int scaledValue = 0;
    int entryByte7 = 0;
    int entryByte8 = 0;
    int entryByte9 = 0;

    bool operator==(const SetupHistoryEntry&) const = default;
};

}  // namespace kiv
