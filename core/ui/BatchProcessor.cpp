/*
 * Runs a batch in steps of one file: start or doNext launches a worker for the file at the current
 * index, the worker processes and exports it, and the batch then rests until the owner has seen
 * isPaused return true and calls doNext. The running flag is changed only in the owner's calls, so
 * the end of a worker shows only through isPaused. Messages and counters are shared with the
 * worker without a lock, which is why they are read while paused. A failed file or export becomes
 * a message, and the batch goes on.
 */
#include "core/ui/BatchProcessor.h"

#include <chrono>
#include <memory>

#include "base/Log.h"
#include "core/analysis/AnalysisCodeTables.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/exports/KivExport.h"
#include "core/exports/exportRegistryTables.h"

namespace kiv {

namespace {

std::string exportKeyFor(const DatxFileParser& parser, const std::string& key)
{
    // Recordings of this section kind have their own variants of two exports, while callers keep
    // asking by the general key; a key other than those two passes unchanged.
    if (parser.getDataSection().kind != DATX_SECTION_ROQ8)
        return key;
    if (key == "EXPORT_EVENTS")
        return "EXPORT_EVENTS_ROQ8";
    if (key == "EXPORT_RAW_SECTOR_DATA")
        return "EXPORT_ROQ8_DATA";
    return key;
}

}  // namespace

BatchProcessor::~BatchProcessor()
{
    // The worker uses this object's members, so it must end before they go. Unlike get, wait does
    // not rethrow what ended the worker.
    if (worker_.valid())
        worker_.wait();
}

void BatchProcessor::start()
{
    batchStart_.setToNow();
    currentIndex_ = 0;
    processedCount_ = 0;
    if (!running_)
        launchWorker();
}

void BatchProcessor::launchWorker()
{
    worker_ = std::async(std::launch::async, &BatchProcessor::doBatchNext, this);
    running_ = true;
}

bool BatchProcessor::isPaused()
{
    if (!running_)
        return true;
    // The flag falls only once the future is ready, which also makes the worker's writes visible
    // to the owner's thread.
    if (worker_.valid() && worker_.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        return false;
    running_ = false;
    return true;
}

bool BatchProcessor::doNext()
{
    if (running_)
        throw NextCalledWhileNotPaused();
    try {
        // Released before the index moves on, while it still names the finished file; the last
        // file is thus released too, before the batch reports its end.
        manager_.releaseFileData(manager_.getFileHandleFromListIndex(currentIndex_), keepMode_);
    } catch (const KivFileManager::InvalidListIndex& error) {
        KIVLOG(WARNING) << error.what();
        return false;
    }
    // With 3 files, index 2 gives 3 >= 3: the batch ends and the index stays on the last file.
    if (currentIndex_ + 1 >= manager_.getFileCount())
        return false;
    ++currentIndex_;
    launchWorker();
    return true;
}

FileHandle BatchProcessor::getCurrentFileHandle() const
{
    try {
        return manager_.getFileHandleFromListIndex(currentIndex_);
    } catch (const KivFileManager::InvalidListIndex& error) {
        KIVLOG(WARNING) << error.what();
        throw InvalidCurrentHandle();
    }
}

void BatchProcessor::doBatchNext()
{
    // The messages are this file's alone, whatever became of the file before.
    messages_.clear();
    if (currentIndex_ >= manager_.getFileCount())
        return;
    FileHandle handle = 0;
    try {
        handle = manager_.getFileHandleFromListIndex(currentIndex_);
    } catch (const KivFileManager::InvalidListIndex& error) {
        KIVLOG(WARNING) << error.what();
        return;
    }
    const DatxFileParser& parser = manager_.getParser(handle);
    const std::string label = parser.getName() + parser.getExtension();
    processFile(handle, label);

    const KivAnalyser& analyser = manager_.getAnalyser(handle);
    // Only the earlier failure is noted: after a failed parse no analysis runs, so its status
    // would say nothing about this file.
    if (parser.getStatus() != DATX_STATUS_OK)
        messages_.push_back(parser.getStatusString());
    else if (analyser.status != AnalysisAlgorithm::kStatusOk)
        messages_.push_back(analysisStatusToString(analyser.status));
    // A file that failed counts as processed too.
    ++processedCount_;
}

void BatchProcessor::processFile(FileHandle handle, const std::string& label)
{
    // Whatever ends a file's processing is that file's failure: logged with its name, noted in
    // its messages, and the batch goes on with the next file.
    try {
        const std::string analysisKey = AlgorithmCodeNames.at(manager_.getProcessingOptions().analysisCode);
        manager_.startProcessing(handle, analysisKey, manager_.getDefaultParameters());
        // Blocks this worker until the task has ended and rethrows its exception, so the exports
        // below never run beside a task.
        manager_.waitForProcessing();
    } catch (const std::exception& error) {
        KIVLOG(WARNING) << label << ": processing failed: " << error.what();
        messages_.push_back(std::string("processing failed: ") + error.what());
        return;
    }
    // A parse or analysis that merely sets a bad status does not throw, so the exports run for
    // such a file as well.
    runExports(handle, label);
}

void BatchProcessor::runExports(FileHandle handle, const std::string& label)
{
    for (const std::string& requested : exportKeys_) {
        const std::string key = exportKeyFor(manager_.getParser(handle), requested);
        // The handler sits inside the loop so that one failing export does not keep the later ones
        // from running.
        try {
            std::unique_ptr<KivExport> exporter = createFromRegistry(getExportRegistry(), key);
            if (!exporter) {
                KIVLOG(WARNING) << label << ": no export of key " << key;
                messages_.push_back("unknown export " + key);
                continue;
            }
            runRequiredPostAnalyses(handle, key);
            exporter->run(manager_, handle, exportFolder(), batchStart_, batchTag_, exportParameters_);
        } catch (const std::exception& error) {
            KIVLOG(WARNING) << label << ": export " << key << " failed: " << error.what();
            messages_.push_back("export " + key + " failed: " + error.what());
        }
    }
}

void BatchProcessor::runRequiredPostAnalyses(FileHandle handle, const std::string& exportKey)
{
    const auto required = ExportRequiredPostAnalyses().find(exportKey);
    if (required == ExportRequiredPostAnalyses().end())
        return;
    KivAnalyser& analyser = manager_.getAnalyser(handle);
    for (const std::string& key : required->second) {
        // One the caller did not add stays absent: the export itself reports that.
        if (analyser.hasPostAnalysis(key))
            analyser.runPendingPostAnalysis(key, manager_.getParser(handle), manager_.getValidator(handle));
    }
}

std::wstring BatchProcessor::exportFolder() const
{
    return outputFolder_.empty() ? std::wstring(L".") : outputFolder_;
}

}  // namespace kiv
