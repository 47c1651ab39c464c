#include "emulation/emulator/LoggerFamily.h"

#include <array>

namespace kiv::emulator {

namespace {

// Firmware defaults sit above every threshold the host tests for its family (downloaded
// mark, EEPROM read, temperature records, direct sector read, magnetometer), so a default
// logger shows each feature; tests lower them to reach the older paths.
constexpr std::array<LoggerFamilyTraits, 6> kFamilies{{
    {LoggerFamily::Micro, "Micro", 7, 15, 452, "KIV15", "mK3uC01",
     RecordingParameters{8, 20, 7, 0, false}, false},
    {LoggerFamily::MK4, "MK4", 4, 16, 626, "KIV16", "mK4uC01",
     RecordingParameters{10, 20, 4, 1, false}, false},
    {LoggerFamily::MK4Plus, "MK4Plus", 9, 18, 960, "KIV18", "mK4uCp01",
     RecordingParameters{10, 40, 4, 1, false}, true},
    // The summary-record loggers fix their own rate and range; the parameter block only
    // carries what they were sold with.
    {LoggerFamily::mK3, "mK3", 3, 12, 310, "KIV12", "mK3uC02",
     RecordingParameters{8, 20, 7, 0, false}, false},
    {LoggerFamily::LapTAC, "LapTAC", 6, 6, 120, "KIV06", "LTuC01",
     RecordingParameters{8, 10, 7, 0, false}, false},
    {LoggerFamily::ROQ, "ROQ", 4, 41, 230, "KIV41", "RQuC01",
     RecordingParameters{8, 10, 7, 0, false}, false},
}};

}  // namespace

const LoggerFamilyTraits& familyTraits(LoggerFamily family)
{
    return kFamilies.at(static_cast<std::size_t>(family));
}

}  // namespace kiv::emulator
