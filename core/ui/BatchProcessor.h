#pragma once
// Walks the files of a KivFileManager one at a time on a background worker: parse, validate
// and analyse the current file, run the requested exports on it, note why it failed. Between
// files it pauses until its owner, who polls isPaused, calls doNext. Nothing signals the owner.

#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exports/ExportParameter.h"
#include "core/parse/DateTime.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

class BatchProcessor {
public:
    class NextCalledWhileNotPaused : public std::runtime_error {
    public:
        NextCalledWhileNotPaused() : std::runtime_error("Cannot call doNext while not paused") {}
    };
    class InvalidCurrentHandle : public std::runtime_error {
    public:
        InvalidCurrentHandle() : std::runtime_error("Called for current handle in invalid state") {}
    };

    explicit BatchProcessor(KivFileManager& manager) : manager_(manager) {}
    BatchProcessor(const BatchProcessor&) = delete;
    BatchProcessor& operator=(const BatchProcessor&) = delete;
    // Waits for a running worker.
    ~BatchProcessor();

    // Owner's thread, while paused.
    void setKeepFileData(std::int32_t keepMode) { keepMode_ = keepMode; }
    void setOutputFolder(const std::wstring& folder) { outputFolder_ = folder; }
    void setBatchTag(const std::string& tag) { batchTag_ = tag; }
    void setExportKeys(const std::vector<std::string>& keys) { exportKeys_ = keys; }
    void setExportParameters(const ExportParameters& parameters) { exportParameters_ = parameters; }

    void start();
    // Never blocks for more than a millisecond.
    bool isPaused();
    // After isPaused returned true: frees the finished file's data (keep mode 0) and starts the
    // next file. False when the batch is complete.
    bool doNext();
    FileHandle getCurrentFileHandle() const;
    void doBatchNext();

    // Read while paused.
    std::uint32_t getProcessedCount() const { return processedCount_; }
    const std::vector<std::string>& getMessages() const { return messages_; }
    const DateTime& getBatchStart() const { return batchStart_; }

private:
    void launchWorker();
    void processFile(FileHandle handle, const std::string& label);
    void runExports(FileHandle handle, const std::string& label);
    // Runs, on the analysed recording, the post-analyses the export of `exportKey` reads that have
    // not yet completed: the rise and sit transitions are found only once the analysis is done.
    void runRequiredPostAnalyses(FileHandle handle, const std::string& exportKey);
    // Exports are handed "." for an empty output folder: the current folder, not the root.
    std::wstring exportFolder() const;

    KivFileManager& manager_;
    std::future<void> worker_;
    bool running_ = false;
    std::wstring outputFolder_;
    DateTime batchStart_;
    std::string batchTag_;
    std::uint32_t currentIndex_ = 0;
    std::uint32_t processedCount_ = 0;
    std::int32_t keepMode_ = 1;
    std::vector<std::string> exportKeys_;
    std::vector<std::string> messages_;
    ExportParameters exportParameters_;
};

}  // namespace kiv
