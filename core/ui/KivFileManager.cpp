/*
 * Keeps four maps with the same handles as keys, for parser, validator, analyser and timing, and
 * takes one file at a time through them on a background task. After a file is added,
 * startProcessing launches parseValidateAnalyse, which stops at the first stage that fails;
 * waitForProcessing must follow, since nothing else lowers the running flag and a start is ignored
 * while it is up. Lookups of an unknown handle yield shared default objects instead of failing.
 * Handles are given out in rising order, so list indexes, which count along the ordered map,
 * follow the order of adding.
 */
#include "core/ui/KivFileManager.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>

#include "base/Log.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/Utilities.h"
#include "core/validate/ValidationAlgorithm_DefaultAllValid.h"
#include "core/validate/ValidationAlgorithm_KIV8.h"

namespace kiv {

namespace {

// One counter for the whole process, so that no two files ever share a handle.
std::atomic<FileHandle> nextHandle{0};

// The handle's object, or `fallback`; const when the fallback is.
template <typename Object, typename Fallback>
Fallback& lookUp(const std::map<FileHandle, std::unique_ptr<Object>>& objects, FileHandle handle, Fallback& fallback)
{
    const auto found = objects.find(handle);
    // The fallback is one object shared by all unknown handles, so a change made through it shows
    // in the next such lookup.
    return found == objects.end() ? fallback : *found->second;
}

// The validation that recordings of a summary-record section need instead of the one the
// analysis asked for; none when the requested one stays. Keyed by the data section the parse
// made, which the table of logger models chose by device code.
std::unique_ptr<ValidationAlgorithm> validationForSection(int kind)
{
    switch (kind) {
    case DATX_SECTION_ROQ2:
    case DATX_SECTION_ROQ3S:
    case DATX_SECTION_ROQ8:
    case DATX_SECTION_KINETOR_MICRO: return std::make_unique<ValidationAlgorithm_DefaultAllValid>();
    case DATX_SECTION_KIV8: return std::make_unique<ValidationAlgorithm_KIV8>();
    default: return nullptr;
    }
}

}  // namespace

KivFileManager::KivFileManager() : defaultParameters_(std::make_unique<AlgorithmParams>()) {}

KivFileManager::~KivFileManager()
{
    // The task works on the objects freed below, so it has to end first; its exception is caught
    // because none may leave a destructor.
    if (running_) {
        try {
            waitForProcessing();
        } catch (const std::exception& error) {
            KIVLOG(WARNING) << "Processing ended with an error while closing: " << error.what();
        }
    }
    clear();
}

FileHandle KivFileManager::addFile(const std::string& folder, const std::string& name, const std::string& extension)
{
    const FileHandle handle = createNewHandle();
    parsers_.at(handle)->setFile(folder, name, extension);
    return handle;
}

FileHandle KivFileManager::addFile(const std::wstring& folder, const std::wstring& name,
                                   const std::wstring& extension)
{
    return addFile(wideToUtf8(folder), wideToUtf8(name), wideToUtf8(extension));
}

FileHandle KivFileManager::createNewHandle()
{
    const FileHandle handle = nextHandle.load();
    parsers_[handle] = std::make_unique<DatxFileParser>();
    validators_[handle] = std::make_unique<DatxFileValidator>();
    analysers_[handle] = std::make_unique<KivAnalyser>();
    timings_[handle] = std::make_unique<FileTiming>();
    // Keys registered before this file existed are passed on here, while addPostAnalysis serves
    // the files already held, so files and keys can be added in either order.
    for (const std::string& key : postAnalysisKeys_)
        analysers_[handle]->addPostAnalysis(key);
    updateTiming(handle);
    nextHandle.fetch_add(1);
    return handle;
}

void KivFileManager::clear()
{
    parsers_.clear();
    validators_.clear();
    analysers_.clear();
    timings_.clear();
}

FileHandle KivFileManager::getFileHandleFromListIndex(std::uint32_t index) const
{
    if (parsers_.empty()) {
        KIVLOG(WARNING) << "Attempted to get file handle from empty list";
        throw InvalidListIndex();
    }
    if (index >= parsers_.size()) {
        KIVLOG(WARNING) << "Attempted to get file handle for list index " << index << " where list size is "
                        << parsers_.size();
        throw InvalidListIndex();
    }
    // Handles need not start at 0, for instance after clear, so the index is a position in the map
    // and not a handle: with handles 5, 6 and 7, index 1 gives 6.
    return std::next(parsers_.begin(), index)->first;
}

DatxFileParser& KivFileManager::getParser(FileHandle handle)
{
    return lookUp(parsers_, handle, defaultParser_);
}

DatxFileValidator& KivFileManager::getValidator(FileHandle handle)
{
    return lookUp(validators_, handle, defaultValidator_);
}

KivAnalyser& KivFileManager::getAnalyser(FileHandle handle)
{
    return lookUp(analysers_, handle, defaultAnalyser_);
}

FileTiming& KivFileManager::getFileTiming(FileHandle handle)
{
    return lookUp(timings_, handle, defaultTiming_);
}

const DatxFileParser& KivFileManager::getParser(FileHandle handle) const
{
    return lookUp(parsers_, handle, defaultParser_);
}

const DatxFileValidator& KivFileManager::getValidator(FileHandle handle) const
{
    return lookUp(validators_, handle, defaultValidator_);
}

const KivAnalyser& KivFileManager::getAnalyser(FileHandle handle) const
{
    return lookUp(analysers_, handle, defaultAnalyser_);
}

double KivFileManager::getProgress(FileHandle handle) const
{
    const DatxFileParser& parser = getParser(handle);
    const KivAnalyser& analyser = getAnalyser(handle);
    const double section = parser.getDataSectionProgress();
    const double sensors = parser.getSensorData().getProgress();
    const double validation = getValidator(handle).getAlgorithmProgress();
    const double analysis = analyser.isAnalysed() ? 1.0 : analyser.getAlgorithmProgress();
    // The weights add up to 1: 0.3 for the parse, split into 0.27 for the section and 0.03 for the
    // sensor data, and 0.35 each for validation and analysis. A file fully parsed but not yet
    // validated thus stands at 0.3.
    return 0.3 * (0.9 * section + 0.1 * sensors) + 0.35 * validation + 0.35 * analysis;
}

void KivFileManager::releaseFileData(FileHandle handle, std::int32_t keepMode)
{
    // The second test keeps an unknown handle from resetting the shared default objects.
    if (keepMode != 0 || parsers_.count(handle) == 0)
        return;
    getParser(handle).reset();
    DatxFileValidator& validator = getValidator(handle);
    validator.getAlgorithm().reset();
    validator.status = DatxFileValidator::kStatusNotValidated;
    getAnalyser(handle).reset();
    getFileTiming(handle).days.clear();
}

void KivFileManager::addPostAnalysis(const std::string& key)
{
    const auto& registry = getPostAnalysisRegistry();
    // Checked before anything is stored, so an unknown key leaves the list and the analysers
    // unchanged.
    if (registry.find(key) == registry.end())
        throw InvalidPostAnalysisType();
    if (std::find(postAnalysisKeys_.begin(), postAnalysisKeys_.end(), key) == postAnalysisKeys_.end())
        postAnalysisKeys_.push_back(key);
    for (auto& [handle, analyser] : analysers_)
        analyser->addPostAnalysis(key);
}

void KivFileManager::startProcessing(FileHandle handle, const std::string& analysisKey, const AlgorithmParams& params)
{
    if (running_)
        return;
    // The handle and key are copied into the task, but params goes in by reference, so the
    // caller's object must stay alive and unchanged until the task has made its own copy; waiting
    // for the task ensures that.
    task_ = std::async(std::launch::async, &KivFileManager::parseValidateAnalyse, this, handle, analysisKey,
                       std::cref(params));
    // Raised only after the launch: if std::async throws, the flag stays false and a later start
    // is not ignored.
    running_ = true;
}

void KivFileManager::waitForProcessing()
{
    if (!running_)
        return;
    // get rethrows what ended the task, so a destructor lowers the flag on both ways out.
    // Otherwise one failed file would block all later starts.
    struct ClearRunning {
        bool& running;
        ~ClearRunning() { running = false; }
    } clearRunning{running_};
    task_.get();
}

void KivFileManager::updateTiming(FileHandle handle)
{
    const auto found = parsers_.find(handle);
    if (found == parsers_.end())
        return;
    const DatxFileParser& parser = *found->second;
    const DatxHeader& header = parser.getHeader();
    const DatxDataSection& section = parser.getDataSection();
    std::uint32_t count = 0;
    std::uint32_t rate = 0;
    // Count and rate come from where each kind keeps them: the accelerometer's chunks carry both,
    // some kinds use the header's count with a fixed rate, and others are worked out from seconds,
    // so that 60 seconds at rate 10 give 600 samples. The casts rely on the kind matching the
    // section's real type.
    switch (section.kind) {
    case DATX_SECTION_ACCELEROMETER: {
        const auto& chunks = static_cast<const DatxDataSection_Accelerometer&>(section).chunkList;
        count = chunks.totalSamples;
        rate = chunks.settings.sampleRate;
        break;
    }
    case DATX_SECTION_ROQ2:
        count = header.sampleCount;
        rate = 10;
        break;
    case DATX_SECTION_ROQ3S:
        count = static_cast<std::uint32_t>(static_cast<const DatxDataSection_ROQ3S&>(section).totalSeconds) * 10;
        rate = 10;
        break;
    case DATX_SECTION_ROQ8:
        count = header.sampleCount;
        rate = 20;
        break;
    case DATX_SECTION_KIV8:
        count = static_cast<std::uint32_t>(static_cast<const DatxDataSection_KIV8&>(section).totalSeconds) * 10;
        rate = 10;
        break;
    case DATX_SECTION_KINETOR_MICRO:
        count = header.sampleCount;
        rate = 20;
        break;
    // Other kinds pass a count and rate of 0 on to the timing.
    default: break;
    }
    getFileTiming(handle).set(count, rate, header.startDateTime);
}

void KivFileManager::parseValidateAnalyse(FileHandle handle, const std::string& analysisKey,
                                          const AlgorithmParams& params)
{
    DatxFileParser& parser = getParser(handle);
    const std::string label = parser.getName() + parser.getExtension();
    DatxFileValidator& validator = getValidator(handle);
    // Chosen from the analysis key alone, since the section kind is not known before the parse:
    // STAC gets NESS, every other key MORA. The options below are set on the algorithm selected
    // here, so they have to follow this call.
    validator.setValidationAlgorithm(analysisKey == "STAC" ? "NESS" : "MORA");
    validator.getAlgorithm().wearTimeProtocolHours = options_.validationHours;
    validator.getAlgorithm().invertedWearCorrection = options_.invertedWearCorrection;
    const std::unique_ptr<AlgorithmParams> parameters = AlgorithmParams::copyByName(params);

    parser.parseFile(parser.getFolder(), parser.getName(), parser.getExtension());
    // Done before the status test, so the timing is renewed even when the parse failed.
    updateTiming(handle);
    if (parser.getStatus() != DATX_STATUS_OK) {
        KIVLOG(WARNING) << label << ": lva report parse failed";
        return;
    }
    // A device's own validation keeps its own settings.
    validator.setAlgorithm(validationForSection(parser.getDataSection().kind));
    validator.doValidation(parser);
    if (validator.getStatus() != DatxFileValidator::kStatusValidated) {
        KIVLOG(WARNING) << label << ": lva report verify failed";
        return;
    }
    KivAnalyser& analyser = getAnalyser(handle);
    analyser.runAnalysis(parser, validator, analysisKey, *parameters);
    // As with the two stages above, failure is left in the status and not thrown, so
    // waitForProcessing returns normally and callers must look at the status.
    if (analyser.status != AnalysisAlgorithm::kStatusOk)
        KIVLOG(WARNING) << label << ": lva report analysis failed";
}

}  // namespace kiv
