/*
 * Turns a script of postures and movements into a ".datx" file and, if asked, parses it back. The
 * chained setters only store values, extend the script or note damaged spans; no samples exist
 * until a signal, a file or a parse is requested. Each such request loads a new emulated logger
 * with the same settings, script and seed, so expected samples and file contents come from the
 * same inputs. Damage changes only the trailer records, while sector bytes and signal stay as
 * generated.
 */
#include "tests/support/ScriptedRecording.h"

#include <cmath>
#include <stdexcept>

#include "emulation/emulator/RecordingMemory.h"

namespace kiv::test {

namespace {

// What a logger writes as the LED-flash counter of a sector it could not store.
constexpr std::uint32_t kDamagedSectorCounter = 0xFFFFFF;
// One cycle per second, so 60 scripted seconds hold 60 strides or pedal turns. Swings and noise
// are in g.
constexpr double kStrideHz = 1.0;
constexpr double kStrideSwingG = 1.3;
constexpr double kPedalSwingG = 0.5;
constexpr double kPedalNoiseG = 0.02;

}  // namespace

ScriptedRecording::ScriptedRecording(emulator::LoggerFamily family)
    : family_(family), firmware_(emulator::familyTraits(family).firmwareVersion)
{
    // Starting from the family's defaults lets a later setter replace one value alone: calling
    // only rate() keeps the family's bits and range code.
    const emulator::RecordingParameters& defaults = emulator::familyTraits(family).defaults;
    rate_ = defaults.rateHz;
    bits_ = defaults.bits;
    rangeCode_ = defaults.rangeCode;
}

ScriptedRecording& ScriptedRecording::rate(std::uint8_t hz)
{
    rate_ = hz;
    return *this;
}

ScriptedRecording& ScriptedRecording::bits(std::uint8_t b)
{
    bits_ = b;
    return *this;
}

ScriptedRecording& ScriptedRecording::rangeCode(std::uint8_t code)
{
    rangeCode_ = code;
    return *this;
}

ScriptedRecording& ScriptedRecording::firmware(int version)
{
    firmware_ = version;
    return *this;
}

ScriptedRecording& ScriptedRecording::startingAt(const DateTime& start)
{
    // Goes only into the file header; the generated samples do not depend on it.
    start_ = start;
    return *this;
}

ScriptedRecording& ScriptedRecording::seed(std::uint64_t s)
{
    seed_ = s;
    return *this;
}

ScriptedRecording& ScriptedRecording::still(double seconds, Posture posture)
{
    script_.still(seconds, posture);
    return *this;
}

ScriptedRecording& ScriptedRecording::walking(double seconds, Posture posture)
{
    script_.move(seconds, posture, kStrideSwingG, kStrideHz, 0.0);
    return *this;
}

ScriptedRecording& ScriptedRecording::cycling(double seconds)
{
    // Same posture as sitting, so only the swing and the noise tell the two apart.
    script_.move(seconds, Posture::LyingBack, kPedalSwingG, kStrideHz, kPedalNoiseG);
    return *this;
}

ScriptedRecording& ScriptedRecording::moving(double seconds, Posture posture, double amplitudeG, double frequencyHz,
                                             double noiseG)
{
    script_.move(seconds, posture, amplitudeG, frequencyHz, noiseG);
    return *this;
}

ScriptedRecording& ScriptedRecording::damaged(double fromSecond, double seconds)
{
    // Counted from the start of the recording, not from the current end of the script. Spans may
    // overlap, and one wholly past the end marks no sector.
    damaged_.emplace_back(fromSecond, seconds);
    return *this;
}

std::unique_ptr<emulator::LoggerEmulator> ScriptedRecording::loadedLogger() const
{
    auto logger = emulator::LoggerEmulator::create(family_);
    logger->setFirmwareVersion(firmware_);
    // Read, changed and set back, so parameters not named here keep the logger's own values.
    emulator::RecordingParameters params = logger->recordingParameters();
    params.rateHz = rate_;
    params.bits = bits_;
    params.rangeCode = rangeCode_;
    params.extendedPayload = false;
    logger->setRecordingParameters(params);
    emulator::RecordingSpec spec;
    spec.script = script_;
    spec.seed = seed_;
    logger->loadRecording(spec);
    return logger;
}

emulator::GeneratedSignal ScriptedRecording::signal() const
{
    // Returned by value, because the logger holding the memory is destroyed at the end of this
    // statement.
    return loadedLogger()->memory()->signal();
}

void ScriptedRecording::write(const std::string& folder, const std::string& name) const
{
    const std::unique_ptr<emulator::LoggerEmulator> logger = loadedLogger();
    const emulator::RecordingMemory& memory = *logger->memory();
    const emulator::RecordingParameters params = logger->recordingParameters();
    const emulator::RecordingSpec& spec = logger->state().recording->spec;
    // Taken from the generated signal, as it converts that signal's sample numbers into seconds
    // below.
    const std::uint32_t rate = memory.signal().format().rateHz;

    DatxFileParser writer;
    DatxHeader& h = writer.getHeader();
    h.deviceType = logger->traits().deviceType;
    h.deviceCode = logger->traits().deviceCode;
    h.firmwareVersion = firmware_;
    h.bitResolution = bits_;
    h.sampleRate = static_cast<int>(rate);
    h.rangeCode = rangeCode_;
    h.compression = params.compression;
    h.dataLayout = DatxHeader::kMultiAxisLayout;
    h.payloadBytesPerSector = static_cast<int>(memory.format().payloadBytes);
    h.startMode = spec.startMode;
    h.stopReason = spec.stopReason;
    h.startDateTime = start_;
    h.stopDateTime = start_;
    // A trailing part of a second is dropped: 250 samples at 100 Hz move the stop time 2 seconds
    // past the start.
    h.stopDateTime.addSeconds(static_cast<int>(memory.signal().sampleCount() / rate));
    h.startSector = 0;
    h.stopSector = memory.stopSector();
    h.sectorCount = static_cast<int>(memory.sectorCount());
    // Takes no arguments, so the header fields it can draw on must be filled in first.
    h.updateSampleCount();

    const auto isDamaged = [&](std::uint32_t sector) {
        const double first = static_cast<double>(memory.firstSampleOf(sector)) / rate;
        const double last = static_cast<double>(memory.firstSampleOf(sector) + memory.sampleCountOf(sector)) / rate;
        // Any overlap marks the whole sector, but touching ends do not. For a sector covering
        // seconds 10 to 12, a span from 11 lasting 0.5 marks it, while one starting at 12 does
        // not.
        for (const auto& [from, seconds] : damaged_)
            if (first < from + seconds && last > from)
                return true;
        return false;
    };
    std::vector<std::uint8_t>& data = writer.getDataSection().rawData;
    DatxSensorData& sensors = writer.getSensorData();
    const std::size_t payload = memory.format().payloadBytes;
    for (std::uint32_t n = 0; n < memory.sectorCount(); ++n) {
        const emulator::RecordingMemory::Sector sector = memory.sector(n);
        // Only the payload bytes at the front of each sector are kept, so sector n begins at n
        // times the payload size in the raw data.
        data.insert(data.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(payload));
        const emulator::SectorSensors values = memory.sensors(n);
        const bool bad = isDamaged(n);
        // The sample number is where the sector ends, not where it begins: one starting at sample
        // 100 with 120 samples records 220. Damaged sectors get a record too, which keeps records
        // and sectors in step.
        sensors.addBatteryRecord(bad ? kDamagedSectorCounter : values.ledFlashCounter,
                                 memory.firstSampleOf(n) + memory.sampleCountOf(n), !bad);
        sensors.addBatteryValue(values.batteryByte);
    }
    // Throwing stops the test here instead of letting it read a missing or incomplete file.
    if (!writer.writeDatxFile(folder, name))
        throw std::runtime_error("the scripted recording could not be written to " + folder + name);
}

std::unique_ptr<DatxFileParser> ScriptedRecording::parse(const std::string& folder, const std::string& name) const
{
    // A failed write throws before any parser exists, whereas the parse result is not checked here
    // and is left to the caller.
    write(folder, name);
    auto parser = std::make_unique<DatxFileParser>();
    parser->parseFile(folder, name, ".datx");
    return parser;
}

}  // namespace kiv::test
