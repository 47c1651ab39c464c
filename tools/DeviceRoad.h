#pragma once
// Takes whatever loggers are on the bus along the device road through KivUsbManager, the way
// the transfer application's polling timers do: start a job, check it every 200 ms, and
// report what each job left in the devices.
//
// Each logger's road is its own: a logger that does not answer is left behind while the
// others go on, and a logger whose recording did not arrive whole in its file is not
// programmed, since programming erases the recording it still holds. A recording that carries
// the downloaded mark and that no note of this computer names is neither downloaded again nor
// erased: the window asks the user before it starts a new recording on such a logger, and the
// road answers no.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "connect/DataSources/KivUsbManager.h"

namespace kiv::tools {

class DeviceRoad {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{200};
    // How long an upload waits for the cloud's answer.
    static constexpr std::chrono::seconds kUploadTimeLimit{60};
    // What the road says of a logger whose recording carries the downloaded mark and that no note
    // of this computer names.
    static constexpr const char* kNotDownloadedAgain =
        "not downloaded again here (its recording was downloaded before, and nothing here tells how it was "
        "made); not programmed, its recording stays on it";

    DeviceRoad(KivUsbManager& usb, std::ostream& out) : usb_(usb), out_(out) {}

    // How far one logger came, as the last lines of the road say it.
    struct Outcome {
        std::string name;  // its serial, or its port when it never answered
        std::string text;
        bool cameThrough = false;
    };

    // Stages 0-8, the battery test, the download and the programming, then one line per
    // logger saying how far it came. True when every logger came through each of them. A logger
    // whose recording waits to be read again is read again, and set up, after the others' set-up.
    bool run();
    // The user stops the road: a download under way is cancelled, and no job starts after the
    // one that runs (a programming job under way is not stopped), but for the one that lets go
    // at once of the recordings a download left waiting to be read again. Safe from within a
    // job.
    void cancel();
    bool cancelled() const { return cancelled_; }
    // Called once each job has ended, with its name ("stage 0", "battery test", "download",
    // "upload", "programming", and after them "download, reading again", "upload of those read
    // again" and "programming those read again" when a recording was left to be read again).
    void setAfterJob(std::function<void(const std::string&)> afterJob) { afterJob_ = std::move(afterJob); }

    // The upload of one logger's files to the cloud, and the cloud's answer: none (the road waits
    // kUploadTimeLimit for it), or a status and a body. A success with an empty body is no success.
    struct UploadFile {
        std::string name;  // without ".datx"
        std::vector<std::uint8_t> bytes;
    };
    struct UploadAnswer {
        bool answered = false;
        bool ok = false;
        std::string body;
    };
    using Upload = std::function<UploadAnswer(const std::string& serial, const std::vector<UploadFile>& files)>;
    // With an upload, the road uploads each logger's files once they are downloaded, as read
    // back from the disk, and sets up only a logger whose files the cloud took: each file read
    // back as its writer wrote it (its digest), and a success answered for them. Without one
    // (the default) there is no upload, and a logger downloaded may be set up.
    void setUpload(Upload upload) { upload_ = std::move(upload); }
    // Those last lines, one per logger, once run() has returned (none when the road had to
    // start again).
    const std::vector<Outcome>& outcomes() const { return outcomes_; }

private:
    using Start = void (KivUsbManager::*)();
    using Check = bool (KivUsbManager::*)();

    // False when the number of loggers changed while connecting: the road must start again.
    bool connect();
    void testBatteries();
    // The download of every logger; it leaves the loggers whose recording waits to be read again
    // (a model that takes no request for a while after it has streamed), and says which.
    std::set<const AttachedDevice*> download();
    // Reads those again, to their end.
    void downloadAgain(const std::set<const AttachedDevice*>& readAgain);
    void printDownloads(const std::function<bool(const AttachedDevice&)>& among);
    // Uploads the files of the loggers among `among` that were downloaded, as the step `name`.
    void upload(const char* name, const std::function<bool(const AttachedDevice&)>& among);
    // Sets up the loggers `among` takes that may be set up, as the step `name`.
    void program(const char* name, const std::function<bool(const AttachedDevice&)>& among);
    // Why the logger is not set up again, or nothing when it may be.
    std::optional<std::string> notProgrammedReason(const AttachedDevice& device) const;
    // Prints each logger's outcome; true when every one of them came through.
    bool summarise();
    // Starts a job and polls it; `onPoll` runs before every check.
    void runJob(const char* name, Start start, Check check, void (DeviceRoad::*onPoll)() = nullptr);
    // Runs `step`, between lines saying when it started and how long it took.
    void timed(const char* name, const std::function<void()>& step);
    void printDownloadProgress();
    void printDevices();
    double secondsSinceStart() const;

    KivUsbManager& usb_;
    std::ostream& out_;
    std::chrono::nanoseconds started_{};
    int polls_ = 0;
    std::vector<Outcome> outcomes_;
    std::atomic<bool> cancelled_ = false;
    std::function<void(const std::string&)> afterJob_;
    Upload upload_;
    // The loggers whose files the cloud took, by serial.
    std::set<std::string> uploaded_;
};

}  // namespace kiv::tools
