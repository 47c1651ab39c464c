/*
 * Judges each calendar day of a three-axis recording as a valid wear day or not, and can correct
 * loggers worn upside down or front to back. validate checks the input, splits the samples into
 * days, has the still episodes marked, turns chunk and sector states into ranges, and then goes
 * through the days. Each day is cut into 15-second epochs kept in epochs_; the dominant faces and
 * the partial inversion correction are worked out from that list, so analyseEpochs has to run
 * first for the same day. Section pointer, sample rate and range divisor are members shared by the
 * steps and are set before the first of them runs.
 */
#include "core/validate/ValidationAlgorithm_MORA.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "base/Log.h"
#include "core/analysis/ExtremaTracker.h"
#include "core/analysis/KivRangeType.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/Utilities.h"
#include "core/validate/StillEpisodeFinder.h"

namespace kiv {

namespace {

// A chunk of identical samples must last longer than these 4 hours to count as stuck; exactly 4
// hours does not.
constexpr std::uint32_t kStuckSeconds = 14400;
// 240 epochs of 15 seconds are one hour; a still run has to be longer than that to count as long.
constexpr std::uint32_t kLongStillRunEpochs = 240;
// Three minutes short of 24 hours, so a day cut off by the start or end of the recording fails
// unless it lacks less than that.
constexpr std::uint32_t kShortestValidDaySeconds = 86220;
constexpr double kMostDataErrorSeconds = 3600.0;
constexpr double kDominantInversionShare = 0.95;
constexpr std::uint32_t kEpochsToChangeInversion = 8;
constexpr std::uint32_t kCalmSteppingAbsSumDiff = 1000;
// The next four values divide progress, not data: epochs take 0.8 of a day's step and faces 0.2,
// with the two splits marking points inside the latter.
constexpr double kSittingShareSplit = 0.3;
constexpr double kAccelerationShareSplit = 0.6;
constexpr double kEpochShare = 0.8;
constexpr double kFaceShare = 0.2;

// Faces compared after upright and upside down when a dominant face is chosen.
constexpr int kLaterFaces[] = {FACE_BACK, FACE_LEFT, FACE_RIGHT, FACE_FRONT};

// Returns the face with the largest entry. The comparisons are strict, so a tie stays with the
// face looked at first, and a table of zeros gives FACE_UPRIGHT. Callers therefore get a face even
// when nothing was counted.
template <typename T>
int dominantFace(const DiceFaceTable<T>& table)
{
    int best = FACE_UPRIGHT;
    if (table[FACE_UPSIDE_DOWN] > table[best])
        best = FACE_UPSIDE_DOWN;
    for (const int face : kLaterFaces)
        if (table[face] > table[best])
            best = face;
    return best;
}

// Gives the long still time, in seconds, that a day must stay below. For the 14 and 10 hour
// protocols it is the rest of the day, 10 and 14 hours; other values get 4 hours.
double stillTimeLimit(std::int32_t protocolHours)
{
    switch (protocolHours) {
    case 14:
        return 36000.0;
    case 10:
        return 50400.0;
    default:
        return 14400.0;
    }
}

// Keeps the extrema that follow on from the last kept one: within one sample per sample of
// distance of its value. The arithmetic wraps at 16 bits as the logger's analysis does, so a
// distance larger than the value rejects a maximum.
std::uint32_t countFilteredExtrema(const ExtremaTracker::SampleValues& extrema, bool maxima)
{
    if (extrema.empty())
        return 0;
    // The first extremum is the reference and is not counted itself, so a single extremum gives 0.
    auto it = extrema.begin();
    std::uint16_t kept = it->second;
    std::uint32_t previous = it->first;
    std::uint32_t accepted = 0;
    for (++it; it != extrema.end(); ++it) {
        // With a maximum of 600 kept and the next one 12 samples later, that one must exceed 588.
        // For minima with 400 kept it must lie below 412.
        const auto distance = static_cast<std::uint16_t>(it->first - previous);
        const bool follows = maxima ? it->second > static_cast<std::uint16_t>(kept - distance)
                                    : it->second < static_cast<std::uint16_t>(kept + distance);
        if (follows) {
            kept = it->second;
            ++accepted;
        }
        // Moves on after a rejected extremum too: distance runs from the previous extremum, while
        // the value is compared with the last accepted one.
        previous = it->first;
    }
    return accepted;
}

}  // namespace

void ValidationAlgorithm_MORA::validate(DatxFileParser& parser)
{
    // The kind has to be tested before the cast below, which does no check of its own.
    if (parser.getDataSection().kind != DATX_SECTION_ACCELEROMETER)
        return;
    auto& section = static_cast<DatxDataSection_Accelerometer&>(parser.getDataSection());
    if (section.settings.axes != 3)
        return;
    setProgress(0.0);
    const DatxHeader& header = parser.getHeader();
    const std::string label = parser.getName() + parser.getExtension();
    AccelDataChunkList& chunks = section.chunkList;
    const std::uint32_t rate = chunks.settings.sampleRate;
    const auto listRate = static_cast<std::uint32_t>(std::max(header.sampleRate, 0));
    // Cleared ahead of the checks, so a refused recording does not keep ranges from an earlier
    // call.
    ranges.clear();
    ranges.sampleFrequency = header.sampleRate;

    // The rate is a divisor later on, and with a rate of 0 the epoch length would be 0 and the
    // epoch loop would not advance.
    if (rate == 0) {
        refuse("the recording has no sample rate", label);
        return;
    }
    // The ranges count at the header's rate: each of their samples must stand for a whole
    // number of recorded samples.
    if (listRate == 0 || rate % listRate != 0) {
        refuse("sample rate " + std::to_string(rate) + " Hz does not divide by the header's " +
                   std::to_string(header.sampleRate) + " Hz",
               label);
        return;
    }
    if (!header.startDateTime.isValidCalendarTime()) {
        refuse("the start is no calendar time", label);
        return;
    }
    const std::uint32_t total = chunks.totalSamples;
    // The epoch code indexes the three columns by sample number without bounds checks, so each
    // must reach the chunk list's total.
    if (total > 0 && (section.channels.size() < 3 || section.channels[0].size() < total ||
                      section.channels[1].size() < total || section.channels[2].size() < total)) {
        refuse("the sample columns do not hold every sample", label);
        return;
    }
    section_ = &section;
    sampleRate_ = rate;
    // Recorded samples per range sample: 20 Hz recorded with 10 Hz in the header gives 2, so
    // recorded sample 3600 becomes range sample 1800.
    rangeDivisor_ = rate / listRate;

    splitIntoDays(header.startDateTime, section.settings.sampleRate, total);
    KIVLOG(INFO) << "Validating: " << parser.getName();

    // addNonWearRanges reads the chunk states, so the finder must have done its marking before the
    // ranges are built.
    StillEpisodeFinder finder;
    finder.configure(rate);
    finder.findEpisodes(chunks);
    finder.markLongEpisodes(chunks);
    finder.markChainedEpisodes(chunks);
    finder.markEdgeEpisodes(chunks);

    addNonWearRanges();
    addStuckRanges();
    addDataErrorRanges();

    // computeEpoch and analyseEpochs compare against these limits, so they must be set before the
    // first day is analysed.
    setBandAndThresholds();
    analyseDays(header.startDateTime);
    setProgress(1.0);
    // The section belongs to the parser; dropping the pointer keeps it from being used after this
    // call. The epochs are needed for one day at a time and their memory is given back.
    section_ = nullptr;
    epochs_.clear();
    epochs_.shrink_to_fit();
}

// Derives the face limits and movement thresholds from the section's resolution and range. The
// limits lie sin(45 degrees) of 1 g either side of mid-scale, so a mean outside them means the
// axis is more than 45 degrees off horizontal. If the full scale is 1024 codes at a range of 4 g,
// 1 g is 128 codes, k is 91 and the limits are 421 and 603.
void ValidationAlgorithm_MORA::setBandAndThresholds()
{
    const AccelSectionSettings& s = section_->settings;
    const bool tenBit = s.isTenBit();
    const std::uint16_t midScale = tenBit ? 512 : 128;
    const std::uint32_t fullScale = s.fullScale();
    // The lower bound of 1 keeps a range of 0 g from dividing by zero.
    const auto q = static_cast<std::uint16_t>(fullScale / (2 * std::max<std::uint32_t>(s.rangeG, 1)));
    const auto k = static_cast<std::uint16_t>(roundHalfAwayFromZero(std::sin(0.7853981633975) * q));
    upperBandLimit = static_cast<std::uint16_t>(midScale + k);
    lowerBandLimit = static_cast<std::uint16_t>(midScale - k);
    const bool tenBitFourG = tenBit && s.rangeG == 4;
    stillThreshold = tenBitFourG ? 100 : 6;
    steppingThreshold = tenBitFourG ? 8000 : 4000;
}

// Joins neighbouring non-wear chunks into one range each, so a long stretch made of many chunks
// appears once. The ranges are gathered in a list at the same frequency and merged into the result
// in one go.
void ValidationAlgorithm_MORA::addNonWearRanges()
{
    KivRangeDataList_Fast found;
    found.sampleFrequency = ranges.sampleFrequency;
    const auto& chunks = section_->chunkList.chunks;
    for (std::size_t c = 0; c < chunks.size();) {
        if (chunks[c]->state != AccelChunk::kStateNonWear) {
            ++c;
            continue;
        }
        const std::uint32_t first = chunks[c]->startSample;
        std::size_t end = c;
        // Stops on the last chunk of the run, which is included in the range; the outer loop
        // carries on behind it.
        while (end + 1 < chunks.size() && chunks[end + 1]->state == AccelChunk::kStateNonWear)
            ++end;
        found.addRange(first / rangeDivisor_, chunks[end]->lastSample() / rangeDivisor_, RANGE_NON_WEAR);
        c = end + 1;
    }
    ranges.mergeRanges(found);
}

// Reports single chunks of identical samples that last longer than four hours. Neighbouring chunks
// are not added together, so each has to pass the limit alone: at 20 Hz that is more than 288000
// samples.
void ValidationAlgorithm_MORA::addStuckRanges()
{
    KivRangeDataList_Fast found;
    found.sampleFrequency = ranges.sampleFrequency;
    // Computed in 64 bits because a very high rate times 14400 would not fit in 32.
    const std::uint64_t longest = std::uint64_t{sampleRate_} * kStuckSeconds;
    for (const auto& chunk : section_->chunkList.chunks) {
        if (!chunk->isCompressed() || chunk->getSampleCount() <= longest)
            continue;
        if (static_cast<const AccelChunk_Compressed&>(*chunk).compressionType != AccelChunk_Compressed::kIdentical)
            continue;
        found.addRange(chunk->startSample / rangeDivisor_, chunk->lastSample() / rangeDivisor_, RANGE_STUCK);
    }
    ranges.mergeRanges(found);
}

// Turns each run of invalid sectors into one data-error range. With three damaged sectors holding
// 0, 50 and 0 samples, the range starts at the first sector's start sample and ends with the 50th
// sample of the second.
void ValidationAlgorithm_MORA::addDataErrorRanges()
{
    KivRangeDataList_Fast found;
    found.sampleFrequency = ranges.sampleFrequency;
    const auto& sectors = section_->sectorList.sectors;
    for (std::size_t i = 0; i < sectors.size();) {
        if (sectors.info(i).valid) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end + 1 < sectors.size() && !sectors.info(end + 1).valid)
            ++end;
        // A damaged sector can hold no samples at all; the range ends with the last that held
        // some, and a run of empty sectors gives none.
        std::size_t last = end;
        while (last > i && sectors.info(last).sampleCount == 0)
            --last;
        // Tested before the subtraction below, where a count of 0 would put the end before the
        // start.
        if (const auto lastHolding = sectors.info(last); lastHolding.sampleCount > 0)
            found.addRange(sectors.info(i).startSample / rangeDivisor_,
                           (lastHolding.startSample + lastHolding.sampleCount - 1) / rangeDivisor_, RANGE_DATA_ERROR);
        i = end + 1;
    }
    ranges.mergeRanges(found);
}

// Creates the record of each day and analyses it straight away, then summarises them together. A
// recording without days returns early and is not summarised.
void ValidationAlgorithm_MORA::analyseDays(const DateTime& start)
{
    const std::size_t n = dayFirstSamples.size();
    if (n == 0)
        return;
    const double step = 1.0 / static_cast<double>(n);
    DateTime date = midnightOf(start);
    for (std::size_t day = 0; day < n; ++day) {
        // analyseDay works on days[day], so the record has to be added first.
        addDayRecord(day, date, section_->settings.sampleRate);
        analyseDay(day, step);
        date.addSeconds(static_cast<int>(kSecondsPerDay));
    }
    summariseDays();
}

double ValidationAlgorithm_MORA::dataErrorSeconds(std::uint32_t first, std::uint32_t last) const
{
    // The samples of the day that lie in chunks holding invalid data: what a selection of the
    // day would count, without copying its partial end chunks.
    const AccelDataChunkList& list = section_->chunkList;
    const auto range = list.findChunkRange(first, last);
    if (!range)
        return 0.0;
    double seconds = 0.0;
    for (std::uint32_t c = range->first; c <= range->second; ++c) {
        const AccelChunk& chunk = *list.chunks[c];
        if (!chunk.containsInvalidData || chunk.getSampleCount() == 0)
            continue;
        // Cuts the chunk to the day. At 20 Hz, if the day ends at sample 1727999 and a damaged
        // chunk starts at 1727000, 1000 samples or 50 seconds count here and the rest falls to the
        // next day.
        const std::uint32_t from = std::max(first, chunk.startSample);
        const std::uint32_t to = std::min(last, chunk.lastSample());
        if (to >= from)
            seconds += static_cast<double>(to - from + 1) / static_cast<double>(sampleRate_);
    }
    return seconds;
}

// Measures one day, decides its validity and then applies the enabled corrections. The verdict and
// the times per face come from the samples as they were before this day's corrections, so moving
// the corrections up would change both.
void ValidationAlgorithm_MORA::analyseDay(std::size_t day, double step)
{
    const double startProgress = getProgress();
    DayDataCharacteristics& record = days[day];
    const std::uint32_t a = record.firstSample;
    const std::uint32_t b = record.lastSample;
    record.dataErrorTime = dataErrorSeconds(a, b);

    analyseEpochs(day, kEpochShare * step);
    findDominantFaces(day, kFaceShare * step);

    const std::uint32_t samples = b == 0 ? 0 : b - a + 1;
    const std::uint32_t daySeconds = record.sampleFrequency == 0 ? 0 : samples / record.sampleFrequency;
    const int stepping = record.dominantSteppingFace;
    const int sitting = record.dominantSittingFace;
    // A day walked upside down can be valid only when the inversion correction is enabled.
    const bool upright = stepping == FACE_UPRIGHT || (stepping == FACE_UPSIDE_DOWN && invertedWearCorrection);
    // A test over face numbers: renumbering the faces would change which sitting faces pass.
    const bool seated = sitting >= FACE_BACK && sitting <= FACE_FRONT;
    record.valid = daySeconds > kShortestValidDaySeconds && upright && seated &&
                   record.totalStillTime < stillTimeLimit(wearTimeProtocolHours) &&
                   record.dataErrorTime < kMostDataErrorSeconds;

    // Compares stepping epochs on the two vertical faces. For an upright day, 90 against 10 gives
    // 0.9 and starts the partial correction, while 97 against 3 leaves the data alone. For an
    // upside-down day, 97 against 3 mirrors the whole day and 90 against 10 goes through the
    // partial correction.
    if (invertedWearCorrection) {
        const double up = record.steppingEpochsPerFace[FACE_UPRIGHT];
        const double down = record.steppingEpochsPerFace[FACE_UPSIDE_DOWN];
        // Without stepping epochs on either face there is no share to compute, and the division
        // would be by zero.
        if (up + down > 0) {
            if (stepping == FACE_UPRIGHT && up / (up + down) < kDominantInversionShare) {
                correctPartialInvertedWear(day);
                record.invertedWearCorrected = true;
            } else if (stepping == FACE_UPSIDE_DOWN) {
                if (down / (up + down) > kDominantInversionShare)
                    invertSampleRange(a, b);
                else
                    correctPartialInvertedWear(day);
                record.invertedWearCorrected = true;
            }
        }
    }

    // timePerFace leaves out still runs longer than an hour, so a logger lying on its front
    // overnight does not by itself trigger the flip.
    if (alignmentCorrection && (stepping == FACE_UPRIGHT || stepping == FACE_UPSIDE_DOWN) &&
        (sitting == FACE_BACK || sitting == FACE_FRONT) &&
        record.timePerFace[FACE_FRONT] > record.timePerFace[FACE_BACK]) {
        // A chunk across midnight belongs to two days: it is flipped once.
        AccelDataChunkList& list = section_->chunkList;
        if (const auto range = list.findChunkRange(a, b)) {
            for (std::uint32_t c = range->first; c <= range->second; ++c) {
                if (list.chunks[c]->aligned)
                    continue;
                list.chunks[c]->aligned = true;
                list.chunks[c]->flipYZ(list.settings);
            }
        }
    }
    // Set from the starting value rather than added, so rounding in the smaller steps does not
    // build up over the days.
    setProgress(startProgress + step);
}

// Movement must be above the threshold with few enough peaks. computeEpoch counts peaks under the
// same threshold test, so the count is filled in whenever the first condition holds; keep the two
// tests alike.
bool ValidationAlgorithm_MORA::isSteppingEpoch(const MoraEpoch& epoch) const
{
    return static_cast<std::int64_t>(epoch.absSumDiff) > steppingThreshold && epoch.peakCount <= kMostPeaksOfStepping;
}

// Fills epochs_ for the day and adds each epoch's time and movement to the tables per face. Time
// of a still run is held back until the run ends, because its length decides which table gets it.
void ValidationAlgorithm_MORA::analyseEpochs(std::size_t day, double share)
{
    DayDataCharacteristics& record = days[day];
    const std::uint32_t a = record.firstSample;
    const std::uint32_t b = record.lastSample;
    const std::uint32_t epochLength = kEpochSeconds * sampleRate_;
    const std::uint32_t wholeEpochs = (b - a) / epochLength;
    const double increment = wholeEpochs == 0 ? 0.0 : share / static_cast<double>(wholeEpochs);
    double progress = getProgress();
    // A day of whole epochs and a part visits one epoch more than its increments count: the
    // share is a ceiling, so that the progress never runs ahead and then falls back.
    const double end = progress + share;
    epochs_.clear();
    epochs_.reserve((b - a) / epochLength + 1);

    int previousFace = FACE_UPRIGHT;
    std::uint32_t stillRun = 0;
    // Credits the pending run to the face it was on: 240 epochs go to the ordinary time, 241
    // epochs or 3615 seconds to the long still time. An empty run adds nothing.
    const auto closeRun = [&]() {
        const double seconds = static_cast<double>(stillRun) * kEpochSeconds;
        if (stillRun > kLongStillRunEpochs)
            record.longStillTimePerFace[previousFace] += seconds;
        else
            record.timePerFace[previousFace] += seconds;
    };
    // The counter has 64 bits so that stepping past a last sample near the 32-bit limit cannot
    // wrap and loop forever.
    for (std::uint64_t start = a; start <= b; start += epochLength) {
        const auto first = static_cast<std::uint32_t>(start);
        const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(start + epochLength - 1, b));
        const MoraEpoch epoch = computeEpoch(first, last);
        epochs_.push_back(epoch);
        // A still epoch extends the run only on the same face. The epoch that breaks a run is
        // booked at once in the other branch and is not part of the run that may follow.
        if (static_cast<std::int64_t>(epoch.absSumDiff) <= stillThreshold && epoch.face == previousFace) {
            ++stillRun;
        } else {
            closeRun();
            record.timePerFace[epoch.face] += epoch.duration;
            stillRun = 0;
        }
        previousFace = epoch.face;
        record.absSumDiffPerFace[epoch.face] += epoch.absSumDiff;
        if (isSteppingEpoch(epoch)) {
            record.steppingAbsSumDiffPerFace[epoch.face] += epoch.absSumDiff;
            ++record.steppingEpochsPerFace[epoch.face];
        }
        progress = std::min(progress + increment, end);
        setProgress(progress);
    }
    // A run still open at the end of the day would otherwise be lost, such as a logger lying still
    // until midnight.
    closeRun();
    setProgress(end);
}

// Stores the mean code of each axis, rounded down. It needs at least one sample in the epoch and
// columns that reach its last sample.
void ValidationAlgorithm_MORA::computeEpochMeans(MoraEpoch& epoch) const
{
    const auto& columns = section_->channels;
    const std::uint64_t count = std::uint64_t{epoch.lastSample} - epoch.firstSample + 1;
    std::uint16_t* means[3] = {&epoch.meanX, &epoch.meanY, &epoch.meanZ};
    for (int axis = 0; axis < 3; ++axis) {
        const auto& column = columns[static_cast<std::size_t>(axis)];
        // The type of the start value is the type of the running sum, so a plain 0 would add up in
        // int.
        const std::uint64_t sum = std::accumulate(column.begin() + epoch.firstSample,
                                                  column.begin() + epoch.lastSample + 1, std::uint64_t{0});
        *means[axis] = static_cast<std::uint16_t>(sum / count);
    }
}

// Builds one epoch: mean codes, face, summed movement and, for lively epochs, the peak count. It
// changes no member, so the result depends on the samples and the limits set beforehand.
MoraEpoch ValidationAlgorithm_MORA::computeEpoch(std::uint32_t first, std::uint32_t last) const
{
    MoraEpoch epoch;
    epoch.firstSample = first;
    epoch.lastSample = last;
    // An integer division, so a last epoch of 290 samples at 20 Hz lasts 14 seconds.
    epoch.duration = static_cast<double>((last - first + 1) / sampleRate_);
    computeEpochMeans(epoch);

    // The axes are tried in the order x, y, z and the first one outside the band decides. With
    // limits 421 and 603, means of 500, 650 and 400 give FACE_RIGHT although z is low as well.
    // With all three inside the band the result is FACE_BACK.
    if (epoch.meanX <= lowerBandLimit)
        epoch.face = FACE_UPRIGHT;
    else if (epoch.meanX > upperBandLimit)
        epoch.face = FACE_UPSIDE_DOWN;
    else if (epoch.meanY <= lowerBandLimit)
        epoch.face = FACE_LEFT;
    else if (epoch.meanY > upperBandLimit)
        epoch.face = FACE_RIGHT;
    else if (epoch.meanZ > lowerBandLimit)
        epoch.face = FACE_BACK;
    else
        epoch.face = FACE_FRONT;

    const auto& columns = section_->channels;
    std::uint32_t sum = 0;
    for (const auto& column : columns) {
        // Starts at the second sample, so a step between two epochs belongs to neither and a
        // single sample gives 0.
        for (std::uint32_t i = first + 1; i <= last; ++i)
            sum += static_cast<std::uint32_t>(std::abs(int{column[i]} - int{column[i - 1]}));
    }
    epoch.absSumDiff = sum;

    if (static_cast<std::int64_t>(sum) > steppingThreshold) {
        ExtremaTracker tracker;
        tracker.load(columns[0], first, last);
        // The face selects maxima or minima, but the extrema are those of the x column whichever
        // axis decided the face.
        const bool useMaxima =
            epoch.face == FACE_BACK || epoch.face == FACE_RIGHT || epoch.face == FACE_UPSIDE_DOWN;
        epoch.peakCount = useMaxima ? countFilteredExtrema(tracker.workingMaxima, true)
                                    : countFilteredExtrema(tracker.workingMinima, false);
    }
    return epoch;
}

// Derives the stepping face from the movement of stepping epochs, then the sitting face from the
// epochs next to a change to or from it. It also sets the alignment, the average stepping position
// and the total still time that analyseDay judges.
void ValidationAlgorithm_MORA::findDominantFaces(std::size_t day, double share)
{
    DayDataCharacteristics& record = days[day];
    const double startProgress = getProgress();

    record.dominantSteppingFace = dominantFace(record.steppingAbsSumDiffPerFace);
    const int stepping = record.dominantSteppingFace;
    // For the faces upright, upright, back, back, upright with stepping upright, back is counted
    // twice: once on leaving and once on returning.
    for (std::size_t e = 1; e < epochs_.size(); ++e) {
        const int before = epochs_[e - 1].face;
        const int after = epochs_[e].face;
        if (before == stepping && after != stepping)
            ++record.adjacentToSteppingEpochsPerFace[after];
        if (after == stepping && before != stepping)
            ++record.adjacentToSteppingEpochsPerFace[before];
    }
    setProgress(startProgress + kSittingShareSplit * share);

    record.dominantSittingFace = dominantFace(record.adjacentToSteppingEpochsPerFace);
    std::uint32_t largest = 0;
    std::uint64_t sum = 0;
    for (const int face : DiceFaceTable<std::uint32_t>::kOrder) {
        largest = std::max(largest, record.adjacentToSteppingEpochsPerFace[face]);
        sum += record.adjacentToSteppingEpochsPerFace[face];
    }
    // The share of the commonest neighbour face: 30 changes with back and 10 with front give 0.75.
    record.alignment = sum == 0 ? 0.0 : static_cast<double>(largest) / static_cast<double>(sum);
    setProgress(startProgress + kAccelerationShareSplit * share);

    std::uint64_t sums[3] = {0, 0, 0};
    std::uint64_t count = 0;
    for (const MoraEpoch& epoch : epochs_) {
        if (epoch.face != stepping || epoch.absSumDiff >= kCalmSteppingAbsSumDiff)
            continue;
        sums[0] += epoch.meanX;
        sums[1] += epoch.meanY;
        sums[2] += epoch.meanZ;
        ++count;
    }
    // With no calm epoch on the stepping face the sums are 0, and dividing by 1 leaves the
    // averages at 0.
    const std::uint64_t divisor = count == 0 ? 1 : count;
    record.averageSteppingX = static_cast<std::uint16_t>(sums[0] / divisor);
    record.averageSteppingY = static_cast<std::uint16_t>(sums[1] / divisor);
    record.averageSteppingZ = static_cast<std::uint16_t>(sums[2] / divisor);

    record.totalStillTime = 0.0;
    for (const int face : DiceFaceTable<double>::kOrder)
        record.totalStillTime += record.longStillTimePerFace[face];
    setProgress(startProgress + share);
}

void ValidationAlgorithm_MORA::correctPartialInvertedWear(std::size_t day)
{
    // Eight stepping epochs on the other face change the state. Every change starts both
    // counts and the inversion start afresh, so that no stretch is mirrored twice.
    bool inverted = false;
    std::uint32_t upsideDown = 0;
    std::uint32_t upright = 0;
    std::uint32_t inversionStart = 0;
    // Epochs that are not stepping, or are on a side face, neither count nor reset. The state is
    // local, so each day starts as not inverted.
    for (const MoraEpoch& epoch : epochs_) {
        if (!isSteppingEpoch(epoch))
            continue;
        if (!inverted) {
            if (epoch.face == FACE_UPSIDE_DOWN) {
                // Remembers where the first of the eight began, so the stretch includes the epochs
                // that were needed to recognise it.
                if (upsideDown == 0)
                    inversionStart = epoch.firstSample;
                if (++upsideDown == kEpochsToChangeInversion) {
                    inverted = true;
                    upsideDown = upright = 0;
                }
            } else if (epoch.face == FACE_UPRIGHT) {
                upsideDown = 0;
            }
        } else if (epoch.face == FACE_UPRIGHT) {
            if (++upright == kEpochsToChangeInversion) {
                // The subtraction cannot wrap: eight upside-down epochs came earlier in the day,
                // so this one does not start at sample 0.
                invertSampleRange(inversionStart, epoch.firstSample - 1);
                inverted = false;
                upsideDown = upright = 0;
                inversionStart = 0;
            }
        } else if (epoch.face == FACE_UPSIDE_DOWN) {
            upright = 0;
        }
    }
    // An inversion that was not ended by upright stepping lasts to the end of the day.
    const std::uint32_t dayLast = days[day].lastSample;
    if (inverted && dayLast > inversionStart)
        invertSampleRange(inversionStart, dayLast);
}

// Mirrors the samples from first to last, both included, in the columns and in the chunks that
// hold them. An empty range does nothing.
void ValidationAlgorithm_MORA::invertSampleRange(std::uint32_t first, std::uint32_t last)
{
    if (last < first)
        return;
    const std::uint16_t maxCode = section_->settings.maxCode();
    // Turning a logger upside down in its own plane reverses x and y together, so both are
    // mirrored unless there is just one axis.
    const std::size_t mirrored = section_->channels.size() > 1 && section_->settings.axes != 1 ? 2 : 1;
    section_->mirrorColumns(first, last, mirrored, maxCode);
    // Chunks are mirrored whole; one that two corrected stretches share is mirrored once.
    AccelDataChunkList& list = section_->chunkList;
    if (const auto range = list.findChunkRange(first, last)) {
        for (std::uint32_t c = range->first; c <= range->second; ++c) {
            if (list.chunks[c]->inverted)
                continue;
            list.chunks[c]->inverted = true;
            list.chunks[c]->flipXY(list.settings);
        }
    }
}

}  // namespace kiv
