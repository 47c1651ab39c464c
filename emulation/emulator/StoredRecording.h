#pragma once

#include <cstdint>
#include <memory>

#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"

namespace kiv::emulator {

// A recording in a logger's memory.
struct StoredRecording {
    std::shared_ptr<const RecordingMemory> memory;
    RecordingSpec spec;
    std::uint32_t timeBaseSeconds = 0;  // device clock when the recording was set up
};

}  // namespace kiv::emulator
