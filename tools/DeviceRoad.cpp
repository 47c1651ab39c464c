#include "tools/DeviceRoad.h"

#include <iomanip>
#include <string>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "platform/clock/Clock.h"

namespace kiv::tools {

namespace {
// Progress is printed once a second, not on every poll.
constexpr int kPollsPerProgressLine = 5;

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
}  // namespace

bool DeviceRoad::run()
{
    started_ = platform::now().time_since_epoch();
    const bool connected = connect();
    if (!connected)
        return false;
    const bool batteries = testBatteries();
    const bool downloaded = download();
    const bool programmed = program();
    const DeviceLogRecords& records = usb_.getLogRecords();
    out_ << "log records: " << records.battery.size() << " battery, " << records.recordingDownload.size()
         << " download, " << records.recordingSetup.size() << " setup\n";
    return batteries && downloaded && programmed;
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
    }
    printDevices();
    bool all = usb_.getNumDevices() > 0;
    usb_.getConnectionManager().forEachDevice([&all](AttachedDevice& d) { all = all && d.isFullyConnected(); });
    return all;
}

bool DeviceRoad::testBatteries()
{
    runJob("battery test", &KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest);
    bool all = true;
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        out_ << "  " << d.getSerialNumber() << ": " << d.batteryTestReadings.size() << " readings, battery "
             << (d.getBatteryConnected() ? "connected" : "NOT connected") << "\n";
        all = all && d.getBatteryConnected();
    });
    return all;
}

bool DeviceRoad::download()
{
    out_ << "download folder: " << usb_.getDownloadFolder() << "\n";
    runJob("download", &KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll,
           &DeviceRoad::printDownloadProgress);
    bool all = true;
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        const int state = d.getDownloadState();
        out_ << "  " << d.getSerialNumber() << ": " << downloadStateText(state);
        for (const std::string& name : d.getRecordingInfo().getDownloadedFilePaths())
            out_ << " -> " << name << ".datx";
        out_ << "\n";
        all = all && state == DL_STATE_SUCCESSFUL;
    });
    return all;
}

bool DeviceRoad::program()
{
    int n = 0;
    usb_.getConnectionManager().forEachDevice([&n](AttachedDevice& d) { d.setFileCode("RUN" + std::to_string(++n)); });
    runJob("programming", &KivUsbManager::startThread_ProgramAll, &KivUsbManager::checkThreadComplete_ProgramAll);
    bool all = true;
    usb_.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        out_ << "  " << d.getSerialNumber() << ": " << programmingStateText(d.getProgrammingState()) << "\n";
        all = all && d.getProgrammingState() == PROG_STATE_SUCCESS;
    });
    return all;
}

void DeviceRoad::runJob(const char* name, Start start, Check check, void (DeviceRoad::*onPoll)())
{
    const double from = secondsSinceStart();
    out_ << std::fixed << std::setprecision(1) << "[" << from << " s] " << name << " started\n";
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
    const double to = secondsSinceStart();
    out_ << "[" << to << " s] " << name << " done after " << (to - from) << " s\n";
}

void DeviceRoad::printDownloadProgress()
{
    if (polls_ % kPollsPerProgressLine != 0)
        return;
    out_ << "  progress:";
    usb_.getConnectionManager().forEachDeviceWithIndex([this](int slot, unsigned index, AttachedDevice& d) {
        out_ << " " << d.getSerialNumber() << " "
             << DownloadManager::getDownloadProgressPercent(usb_.getConnectionManager(), slot, index) << "%";
    });
    out_ << "\n";
}

void DeviceRoad::printDevices()
{
    usb_.getConnectionManager().forEachDevice([this](AttachedDevice& d) {
        const DatxHeader header = d.getRecordingInfo().getNumRecordings() > 0 ? d.getRecordingInfo().getHeader(0)
                                                                               : DatxHeader{};
        out_ << "  " << d.getSerialNumber() << " firmware " << d.getFirmwareVersion() << ", battery "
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
