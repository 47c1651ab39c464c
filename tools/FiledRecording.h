#pragma once
// A recording as the program files it, for a test to hold the file the cloud kept against the
// emulated logger that recorded it: the logger's serial text, the length and SHA-256 of its
// sample bytes (the data section's bytes up to its last sample), and its start. Taken from a scenario, by making the logger of one of its plug
// steps the way the scenario makes it, or from a ".datx" file, read with the program's reader.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Sha256.h"
#include "core/parse/DateTime.h"
#include "emulation/EmulationScenario.h"

namespace kiv::tools {

struct FiledRecording {
    std::string serial;
    ContentDigest samples;
    // From a file: when the recording began.
    std::optional<DateTime> start;
    // From a scenario: how long before its logger was plugged in the recording began. The
    // logger's clock is set when the scenario makes it, at the plug-in, so only this is known
    // ahead of the run.
    std::optional<std::int64_t> startBeforePlugInSeconds;
};

// The recording of the logger that the first plug step with `serial` plugs in; the reason when
// the scenario plugs none.
std::variant<FiledRecording, std::string> scenarioRecording(const std::vector<emulation::EmulationScenario::Step>& steps,
                                                            std::uint16_t serial);

// The recording in a ".datx" file; the reason when the reader cannot read it.
std::variant<FiledRecording, std::string> fileRecording(const std::filesystem::path& file);

// One line of JSON: "serial", "sample_bytes", "sha256" and "start" (as "YYYY-MM-DD hh:mm:ss")
// or "start_before_plug_in_seconds".
std::string toJson(const FiledRecording& recording);

}  // namespace kiv::tools
