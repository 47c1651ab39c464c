// kiv_filed_recording: a recording as the program files it, as one line of JSON. Either the
// recording of a logger that a scenario plugs in, made as the scenario makes it, or the one in
// a ".datx" file, read with the program's reader; a test holds the one against the other.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <variant>

#include <boost/program_options.hpp>

#include "emulation/EmulationScenario.h"
#include "tools/FiledRecording.h"

namespace {

namespace po = boost::program_options;
using kiv::emulation::EmulationScenario;
using kiv::tools::FiledRecording;

// The two usage forms match the two flags in main(): one source must be named completely, and
// mixing them is refused.
constexpr const char* kUsage =
    "usage: kiv_filed_recording --scenario FILE --serial N\n"
    "       kiv_filed_recording --file RECORDING.datx\n"
    "\n"
    "Prints a recording as the program files it, as one line of JSON: the serial text, the\n"
    "length and SHA-256 of the sample bytes (\"sample_bytes\", \"sha256\") and the start. With\n"
    "--scenario, the recording of the logger with serial N that the scenario plugs in, whose\n"
    "start is told as the seconds before its plug-in (\"start_before_plug_in_seconds\"); with\n"
    "--file, the recording in the file (\"start\"). Exit status 1 when there is no such logger\n"
    "or the file cannot be read, 2 for a bad command line.\n";

// Turns the result of either source into output and an exit status. A string in the variant is the
// reason for a failure and goes to stderr, so stdout carries the JSON line or nothing.
int print(const std::variant<FiledRecording, std::string>& recording)
{
    if (const auto* why = std::get_if<std::string>(&recording)) {
        std::cerr << "kiv_filed_recording: " << *why << "\n";
        return 1;
    }
    std::cout << kiv::tools::toJson(std::get<FiledRecording>(recording)) << "\n";
    return 0;
}

}  // namespace

// Picks one of the two sources and returns what print() makes of its result. A bad command line
// ends with 2 before either source is read.
int main(int argc, char** argv)
{
    po::options_description options("options");
    options.add_options()("help,h", "this text")("scenario", po::value<std::string>(), "scenario file")(
        "serial", po::value<std::uint16_t>(), "serial of a logger it plugs in")("file", po::value<std::string>(),
                                                                                ".datx file");
    po::variables_map given;
    try {
        // Throws po::error for an unknown option or a value that does not convert: "--serial
        // 70000" does not fit 16 bits and ends with status 2.
        po::store(po::parse_command_line(argc, argv, options), given);
        po::notify(given);
    } catch (const po::error& e) {
        std::cerr << "kiv_filed_recording: " << e.what() << "\n" << kUsage;
        return 2;
    }
    // Asked before the modes are checked, so --help alone is not taken for an incomplete command
    // line.
    if (given.count("help")) {
        std::cout << kUsage;
        return 0;
    }
    // "--scenario F" without "--serial", or "--file" together with "--serial", leaves both flags
    // false and ends in the usage text.
    const bool fromScenario = given.count("scenario") && given.count("serial") && !given.count("file");
    const bool fromFile = given.count("file") && !given.count("scenario") && !given.count("serial");
    if (fromFile)
        return print(kiv::tools::fileRecording(given["file"].as<std::string>()));
    if (!fromScenario) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string path = given["scenario"].as<std::string>();
    std::ifstream text(path);
    // Checked before parsing, so that a file that does not open is not reported as a bad step.
    if (!text) {
        std::cerr << "kiv_filed_recording: cannot read the scenario " << path << "\n";
        return 1;
    }
    try {
        return print(kiv::tools::scenarioRecording(EmulationScenario::parse(text), given["serial"].as<std::uint16_t>()));
    } catch (const EmulationScenario::BadStep& bad) {
        std::cerr << "kiv_filed_recording: scenario " << path << ", " << bad.what() << "\n";
        return 1;
    }
}
