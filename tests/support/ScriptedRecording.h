#pragma once
// Recordings for the validation and analysis tests, written in a few readable lines:
//
//     ScriptedRecording(LoggerFamily::MK4).startingAt({2026, 3, 2, 0, 0, 0})
//         .lying(Posture::LyingBack, 8 * kHour).walking(kHour).sitting(6 * kHour) ...
//
// The script drives the logger emulator's generated signal and sector encoding (still
// stretches become run markers as a logger writes them); the sectors, a trailer record per
// sector and a header go through the project's own ".datx" writer, and parse() reads the file
// back, so every test also exercises parse -> sectors -> chunk list.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/parse/DateTime.h"
#include "core/parse/DatxFileParser.h"
#include "emulation/emulator/GeneratedSignal.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerFamily.h"
#include "emulation/emulator/SignalScript.h"

namespace kiv::test {

constexpr double kMinute = 60.0;
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

class ScriptedRecording {
public:
    using Posture = emulator::Posture;

    explicit ScriptedRecording(emulator::LoggerFamily family = emulator::LoggerFamily::MK4);

    // How the logger records; by default the family's own parameters.
    ScriptedRecording& rate(std::uint8_t hz);
    ScriptedRecording& bits(std::uint8_t bits);
    ScriptedRecording& rangeCode(std::uint8_t code);  // 0 = 2 g, 1 = 4 g, 2 = 8 g
    ScriptedRecording& firmware(int version);
    ScriptedRecording& startingAt(const DateTime& start);
    ScriptedRecording& seed(std::uint64_t seed);

    // What the wearer did, in seconds.
    ScriptedRecording& still(double seconds, Posture posture);
    ScriptedRecording& standing(double seconds) { return still(seconds, Posture::Upright); }
    // Seated: the thigh lies level, the logger on its back face.
    ScriptedRecording& sitting(double seconds) { return still(seconds, Posture::LyingBack); }
    ScriptedRecording& lying(Posture side, double seconds) { return still(seconds, side); }
    // Strides of one second with the thigh swinging about `posture` (upright, or upside down
    // for a logger worn the wrong way round).
    ScriptedRecording& walking(double seconds, Posture posture = Posture::Upright);
    // Pedalling turns of one second, seated.
    ScriptedRecording& cycling(double seconds);
    // Taken off: the logger lies on a table and every sample is the same.
    ScriptedRecording& nonWear(double seconds) { return still(seconds, Posture::LyingFront); }
    // The sensor's output freezes at whatever it last showed while worn upright.
    ScriptedRecording& stuck(double seconds) { return still(seconds, Posture::Upright); }
    // Fidgeting in place: enough movement that the logger keeps every sample, none to change
    // the posture.
    ScriptedRecording& swaying(double seconds, Posture posture) { return moving(seconds, posture, 0.1, 1.0, 0.02); }
    // Any other movement the emulator's script knows.
    ScriptedRecording& moving(double seconds, Posture posture, double amplitudeG, double frequencyHz,
                              double noiseG);

    // The logger marks the sectors holding the samples of [fromSecond, fromSecond + seconds)
    // as damaged.
    ScriptedRecording& damaged(double fromSecond, double seconds);

    // Writes folder + name + ".datx" (folder with its trailing separator).
    void write(const std::string& folder, const std::string& name) const;
    // Writes and parses the file; the parser's status says how the parse went.
    std::unique_ptr<DatxFileParser> parse(const std::string& folder, const std::string& name) const;

    // The samples the logger records for the script: what a decoder must give back.
    emulator::GeneratedSignal signal() const;
    // Seconds scripted so far: where the next stretch will begin.
    double seconds() const { return script_.totalSeconds(); }

private:
    std::unique_ptr<emulator::LoggerEmulator> loadedLogger() const;

    emulator::LoggerFamily family_;
    int firmware_;
    std::uint8_t rate_;
    std::uint8_t bits_;
    std::uint8_t rangeCode_;
    DateTime start_{2026, 3, 2, 0, 0, 0};
    std::uint64_t seed_ = 1;
    emulator::SignalScript script_;
    std::vector<std::pair<double, double>> damaged_;
};

}  // namespace kiv::test
