#pragma once
// Days of wear for the MORA tests, built with the recording kit, and a run of the validation
// over a kit recording.

#include <memory>
#include <string>

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "core/validate/ValidationAlgorithm_MORA.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv::test {

// A night in bed: lying on the back and on either side, turning over now and then.
inline ScriptedRecording& restlessNight(ScriptedRecording& r, double hours)
{
    using P = emulator::Posture;
    const P sides[] = {P::LyingBack, P::LyingLeft, P::LyingRight};
    for (int block = 0; block < static_cast<int>(hours * 2); ++block) {
        r.moving(kMinute, sides[block % 3], 0.3, 0.5, 0.05);
        r.lying(sides[(block + 1) % 3], 29 * kMinute);
    }
    return r;
}

// A day on one's feet: walks between seated bouts, none of them as long as an hour. A logger
// worn upside down walks and stands in `walkingPosture`; seated, it still shows its back.
inline ScriptedRecording& activeDay(ScriptedRecording& r, double hours, emulator::Posture walkingPosture =
                                                                            emulator::Posture::Upright)
{
    for (int block = 0; block < static_cast<int>(hours); ++block) {
        r.walking(10 * kMinute, walkingPosture);
        r.sitting(35 * kMinute);
        r.still(5 * kMinute, walkingPosture);
        r.walking(5 * kMinute, walkingPosture);
        r.moving(5 * kMinute, emulator::Posture::LyingBack, 0.2, 0.3, 0.04);
    }
    return r;
}

inline ScriptedRecording fromMidnight(emulator::LoggerFamily family = emulator::LoggerFamily::MK4)
{
    ScriptedRecording r(family);
    r.startingAt(DateTime(2026, 3, 2, 0, 0, 0));
    return r;
}

// One worn day from midnight: 7 h in bed, 17 h up and about.
inline ScriptedRecording wornDay(emulator::LoggerFamily family = emulator::LoggerFamily::MK4)
{
    ScriptedRecording r = fromMidnight(family);
    restlessNight(r, 7);
    activeDay(r, 17);
    return r;
}

// The same day with the logger worn upside down.
inline ScriptedRecording upsideDownDay()
{
    ScriptedRecording r = fromMidnight();
    restlessNight(r, 7);
    activeDay(r, 17, emulator::Posture::UpsideDown);
    return r;
}

// Worn the right way up but facing inwards: seated, it shows its front.
inline ScriptedRecording misalignedDays(int days = 1)
{
    ScriptedRecording r = fromMidnight();
    for (int day = 0; day < days; ++day) {
        r.lying(emulator::Posture::LyingFront, 10 * kMinute);
        for (int block = 0; block < 24 * 2 - 1; ++block)
            r.walking(5 * kMinute).lying(emulator::Posture::LyingFront, 25 * kMinute);
        r.walking(20 * kMinute);
    }
    return r;
}

struct MoraRun {
    TempFolder folder;
    std::unique_ptr<DatxFileParser> parser;
    DatxFileValidator validator;

    ValidationAlgorithm_MORA& mora() { return static_cast<ValidationAlgorithm_MORA&>(validator.getAlgorithm()); }
    DatxDataSection_Accelerometer& section()
    {
        return static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection());
    }
    const DayDataCharacteristics& day(int i) const { return validator.getDay(i); }
};

inline std::unique_ptr<MoraRun> runMora(const ScriptedRecording& recording, int protocolHours = 24,
                                        bool invertedWearCorrection = false)
{
    auto run = std::make_unique<MoraRun>();
    run->parser = recording.parse(run->folder.str() + "/", "mora");
    run->validator.setValidationAlgorithm("MORA");
    run->validator.getAlgorithm().wearTimeProtocolHours = protocolHours;
    run->validator.getAlgorithm().invertedWearCorrection = invertedWearCorrection;
    run->validator.doValidation(*run->parser);
    return run;
}

}  // namespace kiv::test

