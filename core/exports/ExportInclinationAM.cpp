/*
 * Each hour of the recording days is cut into epochs, and each epoch is reduced to one row built
 * from its mean sample. generateRows selects the epoch's samples, averages the three axes, derives
 * pitch and roll from those means and lets orientationOf choose a range type. The rows wait in
 * memory until writeRows turns the type into a dice face and formats the cells. canExport has to
 * accept the file first, because generateRows casts the data section to the accelerometer type
 * without checking.
 */
#include "core/exports/ExportInclinationAM.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/analysis/KivRangeType.h"
#include "core/analysis/SampleRange.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DataChunks/ChunkOrientation.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

constexpr std::uint32_t kEpochSeconds = 15;
constexpr std::uint32_t kHourSeconds = 3600;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265359;
// Beyond this pitch the roll of a sample says nothing about how the wearer lies.
constexpr double kSteepestRolledPitch = 65.0;

// Pitch is tested before roll, so a sample in an upright or upside-down pitch segment never
// reaches the roll tests. Between those, roll segments up to 3 are left and from 10 are right, and
// the hemisphere flag separates front from back for segments 4 to 9. Pitch segment 5 with roll
// segment 7 is therefore front or back, by the flag alone.
KivRangeType orientationOf(const ChunkOrientation& o)
{
    if (o.pitchSegment == 1 || o.pitchSegment == 2)
        return RANGE_UPRIGHT;
    if (o.pitchSegment >= 11)
        return RANGE_UPSIDE_DOWN;
    if (o.rollSegment <= 3)
        return RANGE_LYING_LEFT;
    if (o.rollSegment >= 10)
        return RANGE_LYING_RIGHT;
    return o.rollHemisphereFront != 0 ? RANGE_LYING_FRONT : RANGE_LYING_BACK;
}

// The numbers must stay in line with the legend in the second column title; a type without a face
// gives -1.
int diceFace(std::int32_t orientation)
{
    switch (orientation) {
    case RANGE_UPRIGHT: return 1;
    case RANGE_LYING_BACK: return 2;
    case RANGE_LYING_RIGHT: return 3;
    case RANGE_LYING_LEFT: return 4;
    case RANGE_LYING_FRONT: return 5;
    case RANGE_UPSIDE_DOWN: return 6;
    default: return -1;
    }
}

// The column must not be empty, since its size is the divisor. The sum is 64 bits wide so that a
// long column cannot overflow it, and the result is cut, not rounded: 1 and 2 average to 1.
std::uint16_t mean(const std::vector<std::uint16_t>& column)
{
    return static_cast<std::uint16_t>(std::accumulate(column.begin(), column.end(), std::uint64_t{0}) / column.size());
}

}  // namespace

ExportInclinationAM::ExportInclinationAM(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "InclinationAM";
    columnTitles = {"Time(approx)",
                    "Dice Face (1=up 2=back 3=right 4=left 5=front 6=down)",
                    "Average Pitch (degrees)",
                    "Average Roll (degrees)",
                    "Average X",
                    "Average Y",
                    "Average Z",
                    "Acceleration Volume"};
}

bool ExportInclinationAM::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportInclinationAM::generateRows(KivFileManager& manager, FileHandle handle)
{
    DatxFileParser& parser = manager.getParser(handle);
    auto& section = static_cast<DatxDataSection_Accelerometer&>(parser.getDataSection());
    AccelDataChunkList& chunks = section.chunkList;
    const RecordingDays& days = manager.getFileTiming(handle).days;
    const std::int64_t rate = section.settings.sampleRate;
    const std::int64_t sampleCount = chunks.totalSamples;
    const double fullScale = section.settings.fullScale();
    const double rangeG = section.settings.rangeG;

    DateTime t = parser.getHeader().startDateTime;
    std::vector<std::uint16_t> x, y, z;
    for (std::size_t d = 0; d < days.getDayCount(); ++d) {
        for (std::uint32_t h = 0; h < days.getHoursInDay(d); ++h) {
            const auto [s0, s1] = days.getHourBounds(d, h);
            if (s0 >= s1)
                continue;
            // A short hour (the first or last of a recording, or a clock change) starts with the
            // odd epoch so that the others end on the hour.
            const std::uint32_t length = s1 - s0 + 1;
            // Taking the remainder of length - 1 and adding 1 keeps the first epoch between 1 and
            // 15 seconds, never 0. With s0 = 0 and s1 = 99 the length is 100, so the first epoch
            // is 99 % 15 + 1 = 10 seconds and six of 15 follow, ending at 100. A length of 90
            // gives 15 straight away.
            std::uint32_t epoch = length >= kHourSeconds ? kEpochSeconds : (length - 1) % kEpochSeconds + 1;
            for (std::uint32_t s = s0;; s += epoch, epoch = kEpochSeconds) {
                const std::uint32_t e = s + epoch;
                const std::int64_t first = s * rate;
                // The final epoch may run past the recording, so it is averaged over the samples
                // that exist.
                const std::int64_t last = std::min<std::int64_t>(e * rate - 1, sampleCount - 1);
                if (last < first)
                    throw SampleRange::InvalidSampleNumber();
                chunks.selectSampleRange(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
                chunks.extractChannels({true, true, true}, chunks.selectedSampleCount, x, y, z);
                if (x.empty())
                    throw SampleRange::InvalidSampleNumber();

                InclinationRow row;
                row.time = t;
                row.meanX = mean(x);
                row.meanY = mean(y);
                row.meanZ = mean(z);
                AbsSumDiffTotals volume;
                // The span is inclusive and counts within the extracted columns, not within the
                // recording.
                volume.computeSpan(0, static_cast<std::uint32_t>(x.size() - 1), x, y, z);
                row.volume = volume.x + volume.y + volume.z;
                ChunkOrientation o;
                // Pitch and roll come back in radians. orientationToClockBin needs them in place
                // before it runs, and orientationOf needs the segments that it sets.
                std::tie(o.pitch, o.roll) = calculatePitchRoll(rangeG, fullScale, {row.meanX, row.meanY, row.meanZ});
                orientationToClockBin(o);
                row.orientation = orientationOf(o);
                row.pitchDegrees = o.pitch * kDegreesPerRadian;
                row.rollDegrees = o.roll * kDegreesPerRadian;
                rows.push_back(row);

                t.addSeconds(static_cast<int>(epoch));
                if (e >= s1)
                    break;
            }
        }
    }
}

void ExportInclinationAM::writeRows(std::ostream& out)
{
    for (const InclinationRow& row : rows) {
        out << row.time.toString() << separator << diceFace(row.orientation) << separator
            << static_cast<long>(std::round(row.pitchDegrees)) << separator;
        // The unrounded pitch decides, so 64.9 prints as 65 and still has a roll. Otherwise the
        // cell stays empty but its separator is written, which keeps the later columns aligned.
        if (row.pitchDegrees > -kSteepestRolledPitch && row.pitchDegrees < kSteepestRolledPitch)
            out << static_cast<long>(std::round(row.rollDegrees));
        out << separator << row.meanX << separator << row.meanY << separator << row.meanZ << separator << row.volume
            << "\n";
    }
}

}  // namespace kiv
