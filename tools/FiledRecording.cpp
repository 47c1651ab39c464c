#include "tools/FiledRecording.h"

#include <algorithm>
#include <sstream>

#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/LoggerModels.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/RecordingMemory.h"

namespace kiv::tools {

namespace {

using emulation::EmulationScenario;

std::optional<ContentDigest> digestOf(const std::vector<std::uint8_t>& bytes)
{
    Sha256 sha;
    sha.update(bytes.data(), bytes.size());
    return sha.finish();
}

// The sample bytes the logger's memory holds, sector by sector, as the file's data section
// carries them. The bytes the logger left unwritten after its last sample are no sample: the
// reader drops them, in whole samples, and so does this.
std::vector<std::uint8_t> sampleBytes(const emulator::RecordingMemory& memory)
{
    const emulator::SectorFormat& format = memory.format();
    std::vector<std::uint8_t> data;
    for (std::uint32_t n = 0; n <= memory.stopSector(); ++n) {
        const auto sector = memory.sector(n);
        data.insert(data.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(format.payloadBytes));
    }
    const auto unwritten = [&format](std::uint8_t byte) { return byte == format.unwrittenByte; };
    std::size_t end = data.size();
    while (end >= format.bytesPerSample &&
           std::all_of(data.begin() + static_cast<std::ptrdiff_t>(end - format.bytesPerSample),
                       data.begin() + static_cast<std::ptrdiff_t>(end), unwritten))
        end -= format.bytesPerSample;
    data.resize(end);
    return data;
}

}  // namespace

std::variant<FiledRecording, std::string> scenarioRecording(const std::vector<EmulationScenario::Step>& steps,
                                                            std::uint16_t serial)
{
    const auto plug = std::find_if(steps.begin(), steps.end(), [serial](const EmulationScenario::Step& step) {
        return step.action == EmulationScenario::Action::Plug && step.serial == serial;
    });
    if (plug == steps.end())
        return "the scenario plugs no logger with serial " + std::to_string(serial) + " in";
    // Made as the scenario makes it: the same family, serial and recording.
    const std::unique_ptr<emulator::LoggerEmulator> logger = emulator::LoggerEmulator::create(plug->family, plug->serial);
    const emulator::RecordingSpec spec = EmulationScenario::recordingOf(*plug);
    const emulator::RecordingMemory& memory = logger->loadRecording(spec);

    FiledRecording recording;
    const LoggerModel* model = LoggerModels::find(logger->identity().deviceCode);
    recording.serial = std::string(model ? model->serialPrefix : "MK") + logger->identity().serialNumberText();
    const std::optional<ContentDigest> samples = digestOf(sampleBytes(memory));
    if (!samples)
        return std::string("the digest of the samples could not be taken");
    recording.samples = *samples;
    // The clock reads the moment the logger was made; the recording began at the last clock set
    // and the offset of its start block. The clock counts round its period.
    constexpr std::int64_t period = emulator::protocol::kClockPeriodSeconds;
    const std::int64_t began = std::int64_t(logger->state().clockSetValue) + spec.startOffsetSeconds;
    recording.startBeforePlugInSeconds = ((std::int64_t(logger->clockReading()) - began) % period + period) % period;
    return recording;
}

std::variant<FiledRecording, std::string> fileRecording(const std::filesystem::path& file)
{
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string folder = parent.string() + '/';
    DatxFileParser parser;
    parser.parseFile(folder, file.stem().string(), file.extension().string());
    if (parser.getStatus() != DATX_STATUS_OK)
        return file.string() + ": " + parser.getStatusString();
    FiledRecording recording;
    recording.serial = parser.getHeader().getSerialNumberString();
    const std::optional<ContentDigest> samples = digestOf(parser.getDataSection().rawData);
    if (!samples)
        return std::string("the digest of the samples could not be taken");
    recording.samples = *samples;
    recording.start = parser.getHeader().startDateTime;
    return recording;
}

std::string toJson(const FiledRecording& recording)
{
    // Every text here is letters, digits, blanks, '-' and ':': nothing to escape.
    std::ostringstream out;
    out << "{\"serial\": \"" << recording.serial << "\", \"sample_bytes\": " << recording.samples.size
        << ", \"sha256\": \"" << recording.samples.sha256Hex() << "\"";
    if (recording.start)
        out << ", \"start\": \"" << recording.start->toString() << "\"";
    if (recording.startBeforePlugInSeconds)
        out << ", \"start_before_plug_in_seconds\": " << *recording.startBeforePlugInSeconds;
    out << "}";
    return out.str();
}

}  // namespace kiv::tools
