#include "tools/DeviceRoad.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <set>
#include <string>

#include "base/Log.h"
#include "base/Sha256.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "platform/clock/Clock.h"

namespace kiv::tools {

namespace {
// Progress is printed once a second, not on every poll.
constexpr int kPollsPerProgressLine = 5;
// Connections made again after battery tests that saw the set of devices change, before the
// road gives up.
constexpr int kMostConnectionsAgain = 4;

const char* downloadStateText(int state)
{
    constexpr const char* texts[] = {"none", "in progress", "successful", "failed", "cancelled", "ignored",
                                     "file creation error"};
    return state >= 0 && state <= DL_STATE_FILE_CREATION_ERROR ? texts[state] : "?";
}

const char* programmingStateText(int state)
{
    constexpr const char* texts[] = {"not programmed", "in progress", "success", "failed", "failed battery check",
                                     "failed, not connected"};
    return state >= 0 && state <= PROG_STATE_FAILED_NOT_CONNECTED ? texts[state] : "?";
}

// A logger that never answered has no serial; its port's serial still tells it apart.
std::string nameOf(const AttachedDevice& device)
{
    const std::string serial = device.getSerialNumber();
    if (serial != AttachedDevice::kNoSerialText)
        return serial;
    return "logger on port " + device.getProductionCode();
}

// A logger with nothing on it has nothing to lose.
bool holdsNothing(const AttachedDevice& device)
{
    return device.getMemoryEmpty() && device.getRecordingInfo().getDownloadedFilePaths().empty();
}

// A recording that carries the downloaded mark and that no note here names: it was saved where it
// was downloaded, but nothing tells whether that copy was uploaded or is still whole, nor how the
// recording was made. The window asks the user before a new recording replaces it; the road
// answers as a careful user would, and keeps it.
bool unvouched(const AttachedDevice& device)
{
    return device.recordingUnvouched && device.getDownloadState() == DL_STATE_IGNORE;
}

// Why a logger is not set up again, or nothing when it may be. Only a recording that now lies
// whole in its file may be erased by setting the logger up again; an empty logger is set up as
// it is, unless nobody has read its battery.
std::optional<std::string> downloadReason(const AttachedDevice& device)
{
    if (unvouched(device))
        return std::string(DeviceRoad::kNotDownloadedAgain);
    const bool recordingSafe = device.getDownloadState() == DL_STATE_SUCCESSFUL || holdsNothing(device);
    if (recordingSafe && device.batteryUnread)
        return "no whole battery reading; not programmed, try again";
    if (recordingSafe && device.isFullyConnected())
        return std::nullopt;
    return std::string("download ") + downloadStateText(device.getDownloadState())
        + "; not programmed, its recording stays on it";
}

// The bytes of a file and the digest of them; nothing when it cannot be read.
std::optional<std::pair<std::vector<std::uint8_t>, ContentDigest>> readWithDigest(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // In blocks rather than a byte at a time: every file is read back on every road.
    std::vector<std::uint8_t> bytes;
    std::array<char, 65536> block;
    while (in.read(block.data(), block.size()) || in.gcount() > 0)
        bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
    if (in.bad())
        return std::nullopt;
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    const std::optional<ContentDigest> taken = digest.finish();
    if (!taken)
        return std::nullopt;
    return std::make_pair(std::move(bytes), *taken);
}

// "R" and the serial's digits ("R141101" for MK141101): eight characters at most.
std::string fileCodeOf(const AttachedDevice& device)
{
    constexpr std::size_t kDigits = 6;
    const std::string serial = device.getSerialNumber();
    return "R" + (serial.size() > kDigits ? serial.substr(serial.size() - kDigits) : serial);
}
}  // namespace

std::optional<std::string> DeviceRoad::notProgrammedReason(const AttachedDevice& device) const
{
    if (std::optional<std::string> reason = downloadReason(device))
        return reason;
    if (upload_ && !holdsNothing(device) && !uploaded_.contains(device.getSerialNumber()))
        return std::string("not uploaded; not programmed, its recording stays on it");
    return std::nullopt;
}

bool DeviceRoad::run()
{
    started_ = platform::now().time_since_epoch();
    outcomes_.clear();
    if (!connect())
        return false;
    bool anyConnected = false;
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) { anyConnected |= d.isFullyConnected(); });
    if (anyConnected && !cancelled_) {
        testBatteries();
        // As the window does: a battery test that saw the set of devices change connects again,
        // and tests again, instead of going on.
        for (int again = 1; usb_.isCancelRequested() && !cancelled_; ++again) {
            if (again > kMostConnectionsAgain) {
                out_ << "  the number of devices keeps changing; the road ends\n";
                return summarise();
            }
            out_ << "  the number of devices changed during the battery test; connect again\n";
            if (!connect())
                return false;
            testBatteries();
        }
        std::set<const AttachedDevice*> readAgain;
        if (!cancelled_)
            readAgain = download();
        const auto notReadAgain = [&readAgain](const AttachedDevice& d) { return !readAgain.contains(&d); };
        const auto wasReadAgain = [&readAgain](const AttachedDevice& d) { return readAgain.contains(&d); };
        if (!cancelled_ && upload_)
            upload("upload", notReadAgain);
        bool programmed = false;
        if (!cancelled_) {
            program("programming", notReadAgain);
            programmed = true;
        }
        // A logger whose recording waits to be read again holds up nobody's set-up: it is read
        // again, uploaded and set up once the others are. A cancel lets it go at once.
        if (!readAgain.empty()) {
            downloadAgain(readAgain);
            if (!cancelled_ && upload_)
                upload("upload of those read again", wasReadAgain);
            if (!cancelled_) {
                program("programming those read again", wasReadAgain);
                programmed = true;
            }
        }
        // One row a logger, whichever step set it up.
        if (programmed)
            usb_.getProgrammingManager().writeRecordingSetupLog(usb_.getConnectionManager(),
                                                                usb_.getDeviceLogFolder());
        const DeviceLogRecords& records = usb_.getLogRecords();
        out_ << "log records: " << records.battery.size() << " battery, " << records.recordingDownload.size()
             << " download\n";
    }
    return summarise();
}

bool DeviceRoad::connect()
{
    const auto& stages = KivUsbManager::connectStages();
    for (std::size_t stage = 0; stage < stages.size(); ++stage) {
        const std::string name = "stage " + std::to_string(stage);
        runJob(name.c_str(), stages[stage].start, stages[stage].check);
        if (stage == 0)
            out_ << "  " << usb_.getNumDevices() << " logger(s) found, " << usb_.getNumFtdiDevices()
                 << " FTDI port(s)\n";
        if (usb_.isCancelRequested()) {
            out_ << "  the number of devices changed; connect again\n";
            return false;
        }
        if (cancelled_)
            break;
    }
    printDevices();
    return true;
}

void DeviceRoad::cancel()
{
    if (!cancelled_.exchange(true))
        out_ << "  cancelled by the user\n";
    usb_.getDownloadManager().cancelRequested = true;
}

void DeviceRoad::testBatteries()
{
    runJob("battery test", &KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest);
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        out_ << "  " << nameOf(d) << ": " << d.batteryTestReadings.size() << " readings, battery ";
        // A logger that was never asked keeps the battery flag it started with, which says nothing.
        if (d.batteryUnread)
            out_ << "not read\n";
        else if (d.batteryTestReadings.empty() && d.getBatteryConnected())
            out_ << "not tested\n";
        else
            out_ << (d.getBatteryConnected() ? "connected" : "NOT connected") << "\n";
    });
}

std::set<const AttachedDevice*> DeviceRoad::download()
{
    out_ << "download folder: " << usb_.getDownloadFolder() << "\n";
    usb_.getDownloadManager().leaveReadsAgainToNextJob = true;
    runJob("download", &KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll,
           &DeviceRoad::printDownloadProgress);
    std::set<const AttachedDevice*> readAgain;
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        if (d.waitsToBeReadAgain())
            readAgain.insert(&d);
    });
    printDownloads([&readAgain](const AttachedDevice& d) { return !readAgain.contains(&d); });
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        if (readAgain.contains(&d))
            out_ << "  " << nameOf(d) << ": to be read again\n";
    });
    return readAgain;
}

void DeviceRoad::downloadAgain(const std::set<const AttachedDevice*>& readAgain)
{
    runJob("download, reading again", &KivUsbManager::startThread_ReadAgain,
           &KivUsbManager::checkThreadComplete_ReadAgain, &DeviceRoad::printDownloadProgress);
    printDownloads([&readAgain](const AttachedDevice& d) { return readAgain.contains(&d); });
}

void DeviceRoad::printDownloads(const std::function<bool(const AttachedDevice&)>& among)
{
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        if (!among(d))
            return;
        out_ << "  " << nameOf(d) << ": " << downloadStateText(d.getDownloadState());
        if (unvouched(d))
            out_ << " (its recording was downloaded before, and nothing here tells how it was made)";
        for (const std::string& name : d.getRecordingInfo().getDownloadedFilePaths())
            out_ << " -> " << name << ".datx";
        out_ << "\n";
    });
}

// Each logger among `among` downloaded, its files read back from the disk: sent to the cloud only
// when every one of them is as its writer wrote it, and taken when the cloud answers a success
// with a body.
void DeviceRoad::upload(const char* name, const std::function<bool(const AttachedDevice&)>& among)
{
    timed(name, [&] {
        usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
            if (!among(d))
                return;
            const RecordingInfo& info = d.getRecordingInfo();
            const std::vector<std::string> names = info.getDownloadedFilePaths();
            if (d.getDownloadState() != DL_STATE_SUCCESSFUL || names.empty())
                return;
            const std::vector<std::optional<ContentDigest>> written = info.getDownloadedFileDigests();
            std::vector<UploadFile> files;
            for (std::size_t i = 0; i < names.size(); ++i) {
                const auto read = readWithDigest(std::filesystem::path(usb_.getDownloadFolder()) / (names[i] + ".datx"));
                if (!read || i >= written.size() || !written[i] || read->second != *written[i]) {
                    out_ << "  " << nameOf(d) << ": " << names[i] << ".datx is not as it was written; not uploaded\n";
                    return;
                }
                files.push_back({names[i], read->first});
            }
            const UploadAnswer answer = upload_(d.getSerialNumber(), files);
            if (!answer.answered)
                platform::sleepFor(kUploadTimeLimit);
            const bool taken = answer.answered && answer.ok && !answer.body.empty();
            out_ << "  " << nameOf(d) << ": "
                 << (taken ? "uploaded" : answer.answered ? "upload refused by the cloud" : "no answer from the cloud")
                 << "\n";
            if (taken)
                uploaded_.insert(d.getSerialNumber());
        });
    });
}

// The program-all job, run here in the foreground, sets up only the loggers among `among` whose
// recording lies whole in its file; any other is left as it was.
void DeviceRoad::program(const char* name, const std::function<bool(const AttachedDevice&)>& among)
{
    ConnectionManager& manager = usb_.getConnectionManager();
    ProgrammingManager& programming = usb_.getProgrammingManager();
    // The file code goes only to a logger that is set up: the others still hold the recording it
    // names. It is made of the logger's serial, not of its place among the others, so that a
    // logger gets the same code whichever others came along.
    manager.forEachDevice([this, &among](AttachedDevice& d) {
        if (among(d) && !notProgrammedReason(d))
            d.setFileCode(fileCodeOf(d));
    });
    timed(name, [&] {
        programming.programAll(manager, [this, &among](const AttachedDevice& d) {
            if (!among(d))
                return false;
            const std::optional<std::string> reason = notProgrammedReason(d);
            if (reason)
                KIVLOG(WARNING) << "Device " << d.getSerialNumber() << ": " << *reason;
            return !reason;
        });
    });
    manager.forEachDevice([&](AttachedDevice& d) {
        if (among(d))
            out_ << "  " << nameOf(d) << ": " << programmingStateText(d.getProgrammingState()) << "\n";
    });
}

bool DeviceRoad::summarise()
{
    int through = 0;
    outcomes_.clear();
    out_ << "summary:\n";
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        Outcome& outcome = outcomes_.emplace_back(Outcome{nameOf(d), "", false});
        if (!d.isFullyConnected())
            outcome.text = "not connected; not downloaded, not programmed";
        else if (const std::optional<std::string> reason = notProgrammedReason(d))
            outcome.text = *reason;
        else if (d.getProgrammingState() != PROG_STATE_SUCCESS)
            outcome.text = std::string("downloaded; programming ") + programmingStateText(d.getProgrammingState());
        else if (!d.getBatteryConnected())
            outcome.text = "downloaded and programmed; battery NOT connected";
        else {
            outcome.text = holdsNothing(d) ? "nothing to download; programmed" : "came through";
            outcome.cameThrough = true;
            ++through;
        }
        out_ << "  " << outcome.name << ": " << outcome.text << "\n";
    });
    out_ << through << " of " << outcomes_.size() << " logger(s) came through\n";
    return !outcomes_.empty() && through == static_cast<int>(outcomes_.size());
}

void DeviceRoad::runJob(const char* name, Start start, Check check, void (DeviceRoad::*onPoll)())
{
    timed(name, [&] {
        (usb_.*start)();
        polls_ = 0;
        while (true) {
            if (onPoll != nullptr)
                (this->*onPoll)();
            if ((usb_.*check)())
                break;
            platform::sleepFor(kPollPeriod);
            ++polls_;
        }
    });
}

void DeviceRoad::timed(const char* name, const std::function<void()>& step)
{
    const double from = secondsSinceStart();
    out_ << std::fixed << std::setprecision(1) << "[" << from << " s] " << name << " started\n";
    step();
    const double to = secondsSinceStart();
    out_ << "[" << to << " s] " << name << " done after " << (to - from) << " s\n";
    if (afterJob_)
        afterJob_(name);
}

void DeviceRoad::printDownloadProgress()
{
    if (polls_ % kPollsPerProgressLine != 0)
        return;
    out_ << "  progress:";
    usb_.getConnectionManager().forEachDeviceWithIndex([this](int slot, unsigned index, AttachedDevice& d) {
        out_ << " " << nameOf(d) << " "
             << DownloadManager::getDownloadProgressPercent(usb_.getConnectionManager(), slot, index) << "%";
    });
    out_ << "\n";
}

void DeviceRoad::printDevices()
{
    usb_.getConnectionManager().forEachDevice([this](AttachedDevice& d) {
        const DatxHeader header = d.getRecordingInfo().getNumRecordings() > 0 ? d.getRecordingInfo().getHeader(0)
                                                                               : DatxHeader{};
        out_ << "  " << nameOf(d) << " firmware " << d.getFirmwareVersion() << ", battery "
             << std::setprecision(2) << d.getBatteryVoltage() << " V, "
             << (d.getMotiDockIdentifier().empty() ? std::string("no dock")
                                                    : d.getMotiDockIdentifier() + " slot "
                                                          + std::to_string(d.getMotiDockSlotIndex()))
             << ", sectors " << header.startSector << "-" << header.stopSector << ", "
             << (d.isFullyConnected() ? "connected" : "NOT connected") << "\n"
             << std::setprecision(1);
    });
}

double DeviceRoad::secondsSinceStart() const
{
    return std::chrono::duration<double>(platform::now().time_since_epoch() - started_).count();
}

}  // namespace kiv::tools
