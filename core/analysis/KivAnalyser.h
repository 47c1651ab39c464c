#pragma once
// The analysis state of one recording file: the algorithm chosen for it, the typed ranges it
// produced, the time in bed, the posture transitions and the added post-analyses. Runs on the
// file manager's task thread; another thread may only read the analysed flag and the progress
// while it runs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/analysis/AnalysisAlgorithm.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/StepLevelHistogram.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/parse/DateTime.h"
#include "core/parse/SharedSlot.h"

namespace kiv {

class AlgorithmParams;
class DatxDataSection;
class DatxFileParser;
class DatxFileValidator;

class KivAnalyser {
public:
    class InvalidPostAnalysisType : public std::runtime_error {
    public:
        InvalidPostAnalysisType() : std::runtime_error("Tried to add an invalid post analysis type") {}
    };
    class PostAnalysisTypeNotFound : public std::runtime_error {
    public:
        PostAnalysisTypeNotFound() : std::runtime_error("Post analysis type not found") {}
    };

    static constexpr const char* kNullAlgorithmName = "NULL_ANALYSIS_OBJ";
    // Sedentary time in bed longer than this becomes primary lying.
    static constexpr std::uint32_t kShortestLyingSeconds = 900;
    // A validation day shorter than this at either end of the recording is partial.
    static constexpr double kShortestWholeDaySeconds = 60.0;

    KivAnalyser();
    KivAnalyser(const KivAnalyser&) = delete;
    KivAnalyser& operator=(const KivAnalyser&) = delete;
    ~KivAnalyser();

    // Forgets the results and installs the null algorithm; the status, start and time-in-bed
    // data stay.
    void reset();
    void runAnalysis(DatxFileParser& parser, const DatxFileValidator& validator, const std::string& analysisKey,
                     const AlgorithmParams& params);
    void selectAlgorithm(const DatxFileParser& parser, const std::string& analysisKey);

    bool isAnalysed() const { return analysed_.load(); }
    std::string getAlgorithmCode() const;
    std::uint32_t getSampleFrequency() const;
    bool isLyingCapableAlgorithm() const;
    bool isCyclingCapableAlgorithm() const;
    // The current algorithm. For the analysing thread, or once the analysis has ended.
    const AnalysisAlgorithm& getAlgorithm() const { return *algorithm_; }
    // Safe from any thread while an analysis runs.
    double getAlgorithmProgress() const;

    std::size_t countSedentaryToUprightTransitions(std::uint32_t first, std::uint32_t last) const;
    std::size_t countUprightToSedentaryTransitions(std::uint32_t first, std::uint32_t last) const;

    void addPostAnalysis(const std::string& key);
    bool hasPostAnalysis(const std::string& key) const { return postAnalyses_.count(key) != 0; }
    PostAnalysis& getPostAnalysis(const std::string& key);
    const PostAnalysis& getPostAnalysis(const std::string& key) const;
    // Runs the post-analysis of `key` again on the successfully analysed recording unless it has
    // disabled itself after a complete run. A post-analysis that needs the analysed flag finds it
    // clear while the analysis runs its post-analyses; this is its run on the finished analysis.
    // PostAnalysisTypeNotFound when it was not added.
    void runPendingPostAnalysis(const std::string& key, const DatxFileParser& parser,
                                const DatxFileValidator& validator);

    void processTimeInBed(DatxFileParser& parser, const DatxFileValidator& validator);
    bool loadTimeInBedFromPmlFile(const DatxFileParser& parser, const DatxFileValidator& validator);
    void applyAlgoDetailsToPmlFile(const DatxFileParser& parser, const DatxFileValidator& validator);
    void buildTimeInBedRanges();
    void classifyLyingFromTimeInBed(DatxFileParser& parser);
    void markLyingInTimeInBed(DatxDataSection& section, const KivRangeDataList_Fast& timeInBedRanges);
    void buildTransitionRanges();
    void resetPostAnalyses();

    const KivRangeDataList_Fast& getMainRanges() const { return mainRanges; }

    std::int32_t status = AnalysisAlgorithm::kStatusNoAnalysis;
    DateTime startDateTime;
    KivRangeDataList_Fast mainRanges;
    KivRangeDataList_Fast secondRanges;
    KivRangeDataList_Fast thirdRanges;
    KivRangeDataList_Fast transitionRanges;
    KivRangeDataList_Fast eventRanges;
    TaggedRangeLists taggedRanges;
    TibData timeInBed;
    StepLevelHistogram stepLevels;

private:
    void recomputeSedentaryStats(DatxDataSection& section, KivRangeData& range) const;
    std::size_t countTransitions(KivRangeType type, std::uint32_t first, std::uint32_t last) const;

    std::atomic<bool> analysed_ = false;
    // Replaced while an analysis runs, when another thread may be reading its progress.
    SharedSlot<AnalysisAlgorithm> algorithm_;
    std::map<std::string, std::unique_ptr<PostAnalysis>> postAnalyses_;
};

}  // namespace kiv
