/*
 * Takes one parsed and validated recording through its analysis. The device or the caller's key
 * picks an algorithm, which fills the range lists through references; time in bed is then read
 * from the user's pml file or adopted from the detected beds, and the main ranges are relabelled
 * as lying from it. Transitions and post-analyses come last, because they read the finished
 * labels. The main list's sample frequency is the common scale of these steps, and the status
 * together with the analysed flag decides which of them a repeated run performs again.
 */
#include "core/analysis/KivAnalyser.h"

#include <algorithm>

#include "base/Log.h"
#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AnalysisCodeTables.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/UserDefinitions/PmlFile.h"
#include "core/analysis/registerAnalysisAlgorithmTypes.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

namespace {

// Tag 0 holds the beds that classifyLyingFromTimeInBed reads for secondary lying, tag 1 the beds
// that buildTimeInBedRanges writes from the days of timeInBed.
constexpr std::int32_t kTagAlgorithmBeds = 0;
constexpr std::int32_t kTagUserBeds = 1;

// Gives algorithm_ something to point at before a file's algorithm is chosen, so that
// getAlgorithmCode and getAlgorithmProgress can dereference it unchecked.
std::shared_ptr<AnalysisAlgorithm> nullAlgorithm()
{
    auto algorithm = std::make_shared<AnalysisAlgorithm>();
    algorithm->name = KivAnalyser::kNullAlgorithmName;
    return algorithm;
}

// Seconds of a validation day; 0 for a day that ends at sample 0.
double dayLength(const DayDataCharacteristics& day)
{
    if (day.lastSample == 0 || day.sampleFrequency == 0)
        return 0.0;
    // Both ends count, hence the 1: samples 0 to 599 at 10 a second are 60 seconds, which is just
    // long enough not to be partial. The subtraction is done in double, so it cannot wrap as
    // unsigned numbers would.
    return (static_cast<double>(day.lastSample) - day.firstSample + 1.0) / day.sampleFrequency;
}

bool isSedentaryKind(KivRangeType type)
{
    return type == RANGE_SEDENTARY || type == RANGE_PRIMARY_LYING || type == RANGE_SECONDARY_LYING;
}

}  // namespace

KivAnalyser::KivAnalyser() : algorithm_(nullAlgorithm())
{
    // The registries have to be filled before selectAlgorithm or addPostAnalysis looks up a key in
    // them.
    registerAnalyserRangeTypes();
    registerAnalysisAlgorithmTypes();
    reset();
    // Comes after reset, which clears the tagged lists and would drop this one again.
    taggedRanges.getOrCreateRangeList(kTagUserBeds);
}

KivAnalyser::~KivAnalyser()
{
    timeInBed.clear();
}

void KivAnalyser::reset()
{
    analysed_ = false;
    for (KivRangeDataList_Fast* list : {&mainRanges, &secondRanges, &thirdRanges, &transitionRanges, &eventRanges})
        list->clear();
    taggedRanges.clear();
    // The added post-analyses stay in the map; they are enabled and reset, not removed.
    resetPostAnalyses();
    algorithm_ = nullAlgorithm();
    stepLevels.clear();
}

double KivAnalyser::getAlgorithmProgress() const
{
    // Goes through share() because the caller may be on another thread while reset or
    // selectAlgorithm replaces the algorithm.
    return algorithm_.share()->getProgress();
}

void KivAnalyser::runAnalysis(DatxFileParser& parser, const DatxFileValidator& validator,
                              const std::string& analysisKey, const AlgorithmParams& params)
{
    // The algorithm runs only while the flag is clear. A later call on a successful analysis skips
    // it and redoes the time in bed, the transitions and the enabled post-analyses, for instance
    // after the user's beds have changed.
    if (!analysed_) {
        status = AnalysisAlgorithm::kStatusNoAnalysis;
        reset();
        // Returning here leaves the flag clear, so a later call tries the whole analysis again.
        if (parser.getStatus() != DATX_STATUS_OK || validator.getStatus() != DatxFileValidator::kStatusValidated)
            return;
        startDateTime = parser.getHeader().startDateTime;
        selectAlgorithm(parser, analysisKey);

        const auto& days = validator.getAlgorithm().days;
        // A recording with one validation day has the same day at both ends, so a short one is
        // partial as first and as last. The empty test guards front() and back().
        const bool firstPartial = !days.empty() && dayLength(days.front()) < kShortestWholeDaySeconds;
        const bool lastPartial = !days.empty() && dayLength(days.back()) < kShortestWholeDaySeconds;
        // Has to precede the analysis, since the algorithm receives timeInBed through its outputs
        // and finds the days already laid out.
        timeInBed.initialiseDays(validator.recordingStart, days.size(), firstPartial, lastPartial);

        const AlgorithmInputs inputs(parser.getDataSection(), validator, params);
        AlgorithmOutputs outputs(mainRanges, secondRanges, thirdRanges, eventRanges, taggedRanges, stepLevels,
                                 timeInBed);
        status = algorithm_->analyse(inputs, outputs);
        if (status != AnalysisAlgorithm::kStatusOk) {
            // A failed analysis counts as done: the next call takes the branch below and returns
            // instead of running the algorithm again.
            analysed_ = true;
            return;
        }
    } else if (status != AnalysisAlgorithm::kStatusOk) {
        // Nothing follows an analysis that failed: no time in bed, no post-analyses.
        return;
    }
    // With the code VALI the ranges keep the labels the algorithm gave them, and no pml file is
    // read or written.
    if (getAlgorithmCode() != "VALI")
        processTimeInBed(parser, validator);
    // Needs the lying labels in place, because lying ranges are not treated as sedentary there.
    buildTransitionRanges();
    for (auto& [key, postAnalysis] : postAnalyses_)
        if (postAnalysis->enabled)
            postAnalysis->run(parser, validator, *this);
    // Set last, so that a thread polling the flag during a first run does not see it before the
    // post-analyses have finished.
    analysed_ = true;
}

void KivAnalyser::selectAlgorithm(const DatxFileParser& parser, const std::string& analysisKey)
{
    const DatxHeader& header = parser.getHeader();
    std::string key = analysisKey;
    // The device outranks the caller's key, which is used only when no test matches. The order
    // matters: a device of type 8 with code 81 gets ANALYSIS_ROQ8, not ANALYSIS_LAPTAC.
    if (header.deviceCode == 81)
        key = "ANALYSIS_ROQ8";
    else if (header.deviceCode == 82)
        key = "ANALYSIS_KINETOR_MICRO";
    else if (header.deviceType == 8 || header.deviceCode == 6)
        key = "ANALYSIS_LAPTAC";
    else if (header.deviceCode == 41)
        key = "ANALYSIS_ROQ";

    std::unique_ptr<AnalysisAlgorithm> created = createFromRegistry(getAnalysisAlgorithmRegistry(), key);
    if (!created) {
        // The null algorithm stays and analyses nothing: the file reads "no analysis".
        KIVLOG(WARNING) << "No analysis algorithm for key " << key << " (" << parser.getName()
                        << parser.getExtension() << ")";
        return;
    }
    algorithm_ = std::move(created);
}

std::string KivAnalyser::getAlgorithmCode() const
{
    // A name that the table lacks reads as NULL, so callers can compare codes without handling a
    // failed lookup.
    const auto found = AlgorithmNameCodes.find(algorithm_->name);
    return found == AlgorithmNameCodes.end() ? "NULL" : found->second;
}

std::uint32_t KivAnalyser::getSampleFrequency() const
{
    return algorithm_ ? algorithm_->sampleFrequency : 0u;
}

bool KivAnalyser::isLyingCapableAlgorithm() const
{
    const std::string code = getAlgorithmCode();
    return code == "TEAN" || code == "CREA" || code == "STAC" || code == "GHLA";
}

bool KivAnalyser::isCyclingCapableAlgorithm() const
{
    const std::string code = getAlgorithmCode();
    return code == "GHLA" || code == "CREA";
}

// The bounds are main-list samples, because buildTransitionRanges takes the position of each
// transition from a main range.
std::size_t KivAnalyser::countTransitions(KivRangeType type, std::uint32_t first, std::uint32_t last) const
{
    KivRangeDataList_Fast selected;
    transitionRanges.selectRanges(first, last, selected, false, [type](KivRangeType t) { return t == type; });
    return selected.count();
}

std::size_t KivAnalyser::countSedentaryToUprightTransitions(std::uint32_t first, std::uint32_t last) const
{
    return countTransitions(RANGE_SEDENTARY_TO_UPRIGHT, first, last);
}

std::size_t KivAnalyser::countUprightToSedentaryTransitions(std::uint32_t first, std::uint32_t last) const
{
    return countTransitions(RANGE_UPRIGHT_TO_SEDENTARY, first, last);
}

void KivAnalyser::addPostAnalysis(const std::string& key)
{
    // The key is checked before the map is touched, so an unknown one throws and leaves the added
    // post-analyses as they were.
    const auto& registry = getPostAnalysisRegistry();
    if (registry.find(key) == registry.end())
        throw InvalidPostAnalysisType();
    if (postAnalyses_.count(key) == 0)
        postAnalyses_.emplace(key, createFromRegistry(registry, key));
    // Resets all the post-analyses, not just the new one, and does so even when the key was
    // already there; their earlier results have to be produced again by a run.
    resetPostAnalyses();
}

PostAnalysis& KivAnalyser::getPostAnalysis(const std::string& key)
{
    const auto found = postAnalyses_.find(key);
    if (found == postAnalyses_.end())
        throw PostAnalysisTypeNotFound();
    return *found->second;
}

const PostAnalysis& KivAnalyser::getPostAnalysis(const std::string& key) const
{
    // The other overload only looks in the map and changes nothing, so the constant one borrows it
    // instead of repeating the lookup.
    return const_cast<KivAnalyser&>(*this).getPostAnalysis(key);
}

void KivAnalyser::runPendingPostAnalysis(const std::string& key, const DatxFileParser& parser,
                                         const DatxFileValidator& validator)
{
    // Looked up before the state is tested, so a key that was not added throws even when there is
    // no analysis to run on.
    PostAnalysis& postAnalysis = getPostAnalysis(key);
    if (!analysed_ || status != AnalysisAlgorithm::kStatusOk || !postAnalysis.enabled)
        return;
    postAnalysis.run(parser, validator, *this);
}

void KivAnalyser::resetPostAnalyses()
{
    for (auto& [key, postAnalysis] : postAnalyses_) {
        // A post-analysis may have disabled itself after a complete run; without this, runAnalysis
        // would pass over it.
        postAnalysis->enabled = true;
        postAnalysis->reset();
    }
}

void KivAnalyser::processTimeInBed(DatxFileParser& parser, const DatxFileValidator& validator)
{
    timeInBed.algorithmCode = getAlgorithmCode();
    // Codes the version table lacks (the device algorithms among them) take the algorithm's own
    // version, so that a good analysis never fails on a missing table entry.
    const auto version = AlgorithmCodeVersions.find(timeInBed.algorithmCode);
    timeInBed.algorithmVersion = version != AlgorithmCodeVersions.end() ? version->second : algorithm_->getVersion();
    // One sample frequency for every time-in-bed number: the main list's.
    timeInBed.useSampleFrequency(mainRanges.sampleFrequency);

    // This algorithm gets a user-bed list but no pml file, no lying labels and no agreement.
    if (algorithm_->name == "ANALYSIS_VB_EQUIVALENT") {
        taggedRanges.getOrCreateRangeList(kTagUserBeds);
        return;
    }
    // The user's file wins over detection. Only when it gives nothing usable are the detected beds
    // adopted, and that happens before saving because PmlFile works on timeInBed.
    if (!loadTimeInBedFromPmlFile(parser, validator)) {
        timeInBed.adoptDetectedBeds();
        applyAlgoDetailsToPmlFile(parser, validator);
    }
    // The classification reads the user-bed list, so the list has to be rebuilt first.
    buildTimeInBedRanges();
    classifyLyingFromTimeInBed(parser);
    for (TibDay& day : timeInBed.days) {
        // Signed 64-bit numbers let the difference be taken in either order. Ends two seconds or
        // more apart disagree: at 10 samples a second 19 samples still agree and 20 do not. A
        // frequency of 0 makes even equal ends count as apart.
        const std::int64_t f = day.sampleFrequency;
        const auto apart = [f](std::uint32_t a, std::uint32_t b) {
            return std::abs(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b)) >= 2 * f;
        };
        day.agreement = !apart(day.userFirst, day.bedFirst) && !apart(day.userLast, day.bedLast);
    }
}

bool KivAnalyser::loadTimeInBedFromPmlFile(const DatxFileParser& parser, const DatxFileValidator& validator)
{
    // An unusable file counts as no file; the user's time in bed is never half applied.
    const auto unusable = [&parser](const std::exception& error) {
        KIVLOG(WARNING) << "Unusable pml file " << PmlFile::path(parser.getFolder(), parser.getName()) << ": "
                        << error.what();
        return false;
    };
    PmlFile file(validator, timeInBed);
    try {
        file.load(parser.getFolder(), parser.getName());
    } catch (const PmlFile::NoUserDefFile&) {
        // Having no file is an ordinary case, so unlike an unusable one it is not logged.
        return false;
    } catch (const PmlFile::InvalidXMLString& error) {
        return unusable(error);
    } catch (const PmlFile::IncorrectUserDefFormat& error) {
        return unusable(error);
    } catch (const SampleRange::InvalidSampleNumber& error) {
        return unusable(error);
    }
    // A version 1 file without entries loads but counts as no file, so the caller adopts the
    // detected beds and saves.
    return !(file.formatVersion == 1 && !file.hasEntries);
}

void KivAnalyser::applyAlgoDetailsToPmlFile(const DatxFileParser& parser, const DatxFileValidator& validator)
{
    PmlFile file(validator, timeInBed);
    // A failed save costs only the file; the analysis goes on with the time in bed held in memory.
    try {
        file.save(parser.getFolder(), parser.getName());
    } catch (const PmlFile::SaveFailed&) {
        KIVLOG(WARNING) << "failed to save pml file";
    }
}

void KivAnalyser::buildTimeInBedRanges()
{
    KivRangeDataList_Fast& beds = taggedRanges.getOrCreateRangeList(kTagUserBeds);
    beds.clear();
    beds.sampleFrequency = mainRanges.sampleFrequency;
    for (const TibDay& day : timeInBed.days) {
        if (!day.userDefined)
            continue;
        // The bed just added is taken to be the list's last range, which relies on the days being
        // in time order. The empty test keeps count() - 1 from wrapping.
        beds.addRange(day.userFirst, day.userLast, RANGE_PRIMARY_LYING);
        if (!beds.empty())
            if (auto* bed = dynamic_cast<KivRangeData_Sedentary*>(&beds.range(beds.count() - 1)))
                bed->userDefined = true;
    }
}

void KivAnalyser::classifyLyingFromTimeInBed(DatxFileParser& parser)
{
    // Lying labels from the algorithm or an earlier run are taken back first, so that a bed since
    // moved or removed leaves none behind.
    for (const auto& range : mainRanges.ranges())
        if (range->type == RANGE_PRIMARY_LYING || range->type == RANGE_SECONDARY_LYING)
            range->type = RANGE_SEDENTARY;
    markLyingInTimeInBed(parser.getDataSection(), taggedRanges.getOrCreateRangeList(kTagUserBeds));

    const KivRangeDataList_Fast& algorithmBeds = taggedRanges.getOrCreateRangeList(kTagAlgorithmBeds);
    // The index is shared by all beds and only moves forward, which needs both lists in time
    // order. For a bed over 100 to 500, a range 80 to 150 starts too early and is passed, a
    // sedentary 151 to 300 becomes secondary lying, and 301 to 600 ends the walk and is tested
    // again for the next bed.
    std::size_t r = 0;
    for (const auto& bed : algorithmBeds.ranges()) {
        const auto* timeInBedRange = dynamic_cast<const KivRangeData_TimeInBed*>(bed.get());
        const bool mainBout = timeInBedRange != nullptr && timeInBedRange->mainBout;
        for (; r < mainRanges.count(); ++r) {
            KivRangeData& range = mainRanges.range(r);
            if (range.lastSample > bed->lastSample)
                break;
            // Ranges already made primary lying by a user bed are no longer sedentary and keep
            // that label; a main bout relabels nothing here.
            if (range.firstSample >= bed->firstSample && range.type == RANGE_SEDENTARY && !mainBout)
                range.type = RANGE_SECONDARY_LYING;
        }
    }
}

// Does nothing for a range that is not sedentary or lying, or for a section without accelerometer
// data, so markLyingInTimeInBed can pass it whatever neighbour it finds.
void KivAnalyser::recomputeSedentaryStats(DatxDataSection& section, KivRangeData& range) const
{
    auto* sedentary = dynamic_cast<KivRangeData_Sedentary*>(&range);
    auto* accelerometer = dynamic_cast<DatxDataSection_Accelerometer*>(&section);
    if (sedentary == nullptr || accelerometer == nullptr || !isSedentaryKind(range.type) ||
        mainRanges.sampleFrequency <= 0)
        return;
    AccelDataChunkList& chunks = accelerometer->chunkList;
    if (chunks.totalSamples == 0)
        return;
    // Raw samples per main-list sample: 100 a second against 10 gives 10, so the range 50 to 80
    // reads raw samples 500 to 800. The 64-bit type keeps the products from wrapping.
    const std::uint64_t k = chunks.settings.sampleRate / static_cast<std::uint32_t>(mainRanges.sampleFrequency);
    std::uint64_t first = range.firstSample * k;
    std::uint64_t last = range.lastSample * k;
    const std::uint64_t lastChunkSample = chunks.totalSamples - 1;
    // The scaled range can reach past the recorded data: with 700 raw samples, 500 to 800 becomes
    // 500 to 699. The start is limited too, so that it cannot end up behind the last sample.
    if (last > lastChunkSample) {
        first = std::min(first, lastChunkSample);
        last = lastChunkSample;
    }
    sedentary->orientationStats.compute(chunks, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
    sedentary->stillnessStats.compute(chunks, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
}

void KivAnalyser::markLyingInTimeInBed(DatxDataSection& section, const KivRangeDataList_Fast& timeInBedRanges)
{
    if (section.kind != DATX_SECTION_ACCELEROMETER || timeInBedRanges.sampleFrequency <= 0)
        return;
    // Brings bed positions to the main list's scale; with equal frequencies it is 1 and changes
    // nothing.
    const double scale =
        static_cast<double>(static_cast<std::uint32_t>(mainRanges.sampleFrequency) /
                            static_cast<std::uint32_t>(timeInBedRanges.sampleFrequency));
    // At 10 samples a second this is 9000: a range of exactly 9000 samples stays sedentary and one
    // of 9001 becomes lying.
    const std::uint64_t shortestLying = static_cast<std::uint64_t>(mainRanges.sampleFrequency) * kShortestLyingSeconds;
    for (const auto& bed : timeInBedRanges.ranges()) {
        const auto first = static_cast<std::uint32_t>(bed->firstSample * scale);
        const auto last = static_cast<std::uint32_t>(bed->lastSample * scale);
        KivRangeDataList_Fast inBed;
        // The pieces are cut to the bed and kept in a list of their own, so mainRanges can be
        // changed while they are walked.
        mainRanges.selectRanges(first, last, inBed, true);
        for (const auto& piece : inBed.ranges()) {
            if (piece->type == RANGE_SEDENTARY) {
                // Looked up afresh for each piece, because an earlier addRange may have shifted
                // the indices.
                KivRangeData& whole = mainRanges.range(mainRanges.findRangeIndex(piece->firstSample));
                // A range lying wholly in the bed only changes its label; its extent is the same,
                // so its statistics still hold.
                if (whole.firstSample == piece->firstSample && whole.lastSample == piece->lastSample) {
                    if (std::uint64_t{whole.lastSample} - whole.firstSample + 1 > shortestLying)
                        whole.type = RANGE_PRIMARY_LYING;
                    continue;
                }
                // The bed's edge cuts this range, and its part in bed becomes lying whatever its
                // length. With sedentary time from 100 to 500 and a bed starting at 300, 300 to
                // 500 is lying and 100 to 299 stays sedentary, so the neighbours need new
                // statistics as well.
                mainRanges.addRange(piece->firstSample, piece->lastSample, RANGE_PRIMARY_LYING);
                const std::size_t added = mainRanges.findRangeIndex(piece->firstSample);
                recomputeSedentaryStats(section, mainRanges.range(added));
                if (added > 0)
                    recomputeSedentaryStats(section, mainRanges.range(added - 1));
                if (added + 1 < mainRanges.count())
                    recomputeSedentaryStats(section, mainRanges.range(added + 1));
            } else if (piece->type == RANGE_NON_WEAR) {
                // Non-wear in a bed also becomes primary lying, without the length test that whole
                // sedentary ranges have to pass.
                mainRanges.addRange(piece->firstSample, piece->lastSample, RANGE_PRIMARY_LYING);
                recomputeSedentaryStats(section, mainRanges.range(mainRanges.findRangeIndex(piece->firstSample)));
            }
        }
    }
}

void KivAnalyser::buildTransitionRanges()
{
    transitionRanges.clear();
    transitionRanges.sampleFrequency = mainRanges.sampleFrequency;
    // Neither sedentary nor upright, so the first range of the recording makes no transition.
    KivRangeType previous = RANGE_OUT_OF_BED;
    for (const auto& range : mainRanges.ranges()) {
        const KivRangeType type = range->type;
        const bool upright = type == RANGE_UPRIGHT || type == RANGE_STEPPING;
        const bool wasUpright = previous == RANGE_UPRIGHT || previous == RANGE_STEPPING;
        // Transitions have no length; appended, so that two of a kind on neighbouring samples
        // stay two.
        if (previous == RANGE_SEDENTARY && upright)
            transitionRanges.appendRange(range->firstSample, range->firstSample, RANGE_SEDENTARY_TO_UPRIGHT);
        else if (wasUpright && type == RANGE_SEDENTARY)
            transitionRanges.appendRange(range->firstSample, range->firstSample, RANGE_UPRIGHT_TO_SEDENTARY);
        // Other types leave the last posture standing: sedentary, non-wear, upright still gives
        // one transition, placed at the upright range's first sample. Upright, primary lying,
        // upright gives none.
        if (type == RANGE_SEDENTARY || upright)
            previous = type;
    }
}

}  // namespace kiv
