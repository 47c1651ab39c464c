#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "base/Log.h"
#include "base/VF_V3_Logger.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/ftdi/DriverCall.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/DeviceRoad.h"
#include "tools/DeviceRoadOptions.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;
using ftdi::emu::PortId;

// Three loggers in one motiDOCK, taken along the road by the tool; one of them misbehaves.
class DeviceRoadTool : public testing_support::DeviceRoadFixture {
protected:
    static constexpr std::size_t kDockSize = 3;

    void plugDock()
    {
        const auto root = tree.addRootHub(1, 4);
        const auto dock = tree.addDock(root, 2, "DOCK-1", 4);
        unsigned slot = 1;
        for (LoggerFamily family : {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus}) {
            LoggerEmulator& logger = makeLogger(family, static_cast<std::uint16_t>(100 + slot));
            ports.push_back(tree.plugSerialPort(dock, slot++, portOf(logger)));
        }
    }

    bool runRoad() { return tools::DeviceRoad(*usbManager, printed).run(); }

    // The device the road made of `logger`; null when there is none.
    AttachedDevice* deviceOf(const LoggerEmulator& logger)
    {
        for (AttachedDevice* device : devices()) {
            const std::string serial = device->getSerialNumber();
            if (serial != AttachedDevice::kNoSerialText
                && logger.eepromSerial().find(serial.substr(2)) != std::string::npos)
                return device;
        }
        return nullptr;
    }

    bool printedLine(const std::string& text) const
    {
        std::istringstream lines(printed.str());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // A logger the road went through whole: its recording in a file, the next one set up.
    void expectCameThrough(const LoggerEmulator& logger, std::uint16_t setupsBefore)
    {
        AttachedDevice* device = deviceOf(logger);
        ASSERT_NE(device, nullptr) << logger.eepromSerial();
        EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL) << device->getSerialNumber();
        EXPECT_EQ(device->getRecordingInfo().getDownloadedFilePaths().size(), 1u) << device->getSerialNumber();
        EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS) << device->getSerialNumber();
        EXPECT_EQ(logger.state().setupNumber, setupsBefore + 1) << device->getSerialNumber();
        EXPECT_TRUE(printedLine("  " + device->getSerialNumber() + ": came through")) << printed.str();
    }

    // A logger that was never set up again: the recording it held is still on it.
    void expectRecordingKept(const LoggerEmulator& logger, std::uint16_t setupsBefore)
    {
        EXPECT_NE(logger.memory(), nullptr) << logger.eepromSerial();
        EXPECT_EQ(logger.state().setupNumber, setupsBefore) << logger.eepromSerial();
        EXPECT_FALSE(logger.state().fileCode.has_value()) << logger.eepromSerial();
    }

    // The result column of the RecordingSetupLog, by serial.
    std::map<std::string, std::string> setupLogResults() const
    {
        std::map<std::string, std::string> results;
        const std::vector<std::string> lines =
            testing_support::readLines(testing_support::todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const std::vector<std::string> fields = testing_support::splitFields(lines[i]);
            results[fields.at(1)] = fields.at(2);
        }
        return results;
    }

    std::vector<std::uint16_t> setupNumbers() const
    {
        std::vector<std::uint16_t> numbers;
        for (const auto& logger : loggers)
            numbers.push_back(logger->state().setupNumber);
        return numbers;
    }

    std::ostringstream printed;
    std::vector<PortId> ports;
};

TEST_F(DeviceRoadTool, CleanDockComesThroughWhole)
{
    plugDock();
    const std::vector<std::uint16_t> setups = setupNumbers();
    EXPECT_TRUE(runRoad()) << printed.str();
    for (std::size_t i = 0; i < kDockSize; ++i)
        expectCameThrough(*loggers[i], setups[i]);
    EXPECT_EQ(datxFiles(), kDockSize);
}

// How the download of the logger in the middle slot fails.
struct DownloadFault {
    const char* name;
    void (*inject)(LoggerEmulator& logger, PortId port, EmulatedBus& bus);
    // The warning the download logs for that logger: these two around its serial.
    const char* warningBefore;
    const char* warningAfter;
};

void PrintTo(const DownloadFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class FailedDownload : public DeviceRoadTool, public testing::WithParamInterface<DownloadFault> {};

const DownloadFault kDownloadFaults[] = {
    {"StreamStops", [](LoggerEmulator& logger, PortId, EmulatedBus&) { logger.faults().stopStreamingAfterSectors = 4; },
     "Device ", ": data timeout during download"},
    // Every sector but the last one the host asked for.
    {"LastSectorMissing",
     [](LoggerEmulator& logger, PortId, EmulatedBus&) {
         logger.faults().stopStreamingAfterSectors = logger.memory()->stopSector();
     },
     "Device ", ": data timeout during download"},
    // The stream request is the first thing that lowers DTR on the road: its first byte to this
    // logger does not go out, so the logger is never put into download mode.
    {"SetUpRefused",
     [](LoggerEmulator&, PortId port, EmulatedBus& bus) {
         bus.onCall(DriverCall::ClrDtr, 1,
                    [port](EmulatedBus& b) { b.failNext(DriverCall::Write, FT_IO_ERROR, 1, port); });
     },
     "Failed to setup device ", " for download"},
    // A stray byte on the line moves every sector after it: the sectors no longer hold together.
    {"StreamOneByteOff",
     [](LoggerEmulator& logger, PortId, EmulatedBus&) {
         logger.faults().strayStreamByte = emulator::LoggerFaults::StrayStreamByte{2, 0x5A};
     },
     "Device ", ": the sectors do not hold together"},
    // A byte lost in one sector and one gained a few sectors on, on the first read and again,
    // elsewhere, on the second: the length comes out right, the sectors between do not.
    {"StreamShiftedInside",
     [](LoggerEmulator& logger, PortId, EmulatedBus&) {
         using Slip = emulator::LoggerFaults::StreamSlip;
         logger.faults().streamSlips = {Slip{2, 100, 8, 100}, Slip{3, 10, 6, 10}};
     },
     "Device ", ": the sectors do not hold together from sector 2 on"},
};

TEST_P(FailedDownload, ThatLoggerKeepsItsRecordingAndTheOthersComeThrough)
{
    plugDock();
    LoggerEmulator& failing = *loggers[1];
    GetParam().inject(failing, ports[1], bus);
    // The download waits 30 s for a stalled stream; coarser polls get there in less wall time.
    bus.setPollCost(std::chrono::milliseconds(1));
    const std::vector<std::uint16_t> setups = setupNumbers();
    log::ScopedObserver observer;

    EXPECT_FALSE(runRoad()) << printed.str();

    AttachedDevice* device = deviceOf(failing);
    ASSERT_NE(device, nullptr);
    const std::string serial = device->getSerialNumber();
    EXPECT_EQ(device->getDownloadState(), DL_STATE_FAILED);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, GetParam().warningBefore + serial + GetParam().warningAfter));
    EXPECT_EQ(device->getProgrammingState(), PROG_STATE_NOT_PROGRAMMED);
    expectRecordingKept(failing, setups[1]);
    EXPECT_TRUE(printedLine("  " + serial + ": download failed; not programmed, its recording stays on it"))
        << printed.str();
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + serial + ": download failed; not programmed"));
    for (std::size_t i : {0u, 2u})
        expectCameThrough(*loggers[i], setups[i]);
    EXPECT_EQ(datxFiles(), kDockSize - 1);
    EXPECT_TRUE(printedLine("2 of 3 logger(s) came through")) << printed.str();
    const std::map<std::string, std::string> results = setupLogResults();
    EXPECT_EQ(results.size(), kDockSize);
    for (AttachedDevice* d : devices())
        EXPECT_EQ(results.count(d->getSerialNumber()) ? results.at(d->getSerialNumber()) : "",
                  d == device ? "NOT PROGRAMMED" : "SUCCESS");
}

INSTANTIATE_TEST_SUITE_P(DeviceRoadTool, FailedDownload, testing::ValuesIn(kDownloadFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A logger with nothing on it has nothing to lose: it is set up like the others.
TEST_F(DeviceRoadTool, EmptyLoggerIsSetUpToo)
{
    plugDock();
    LoggerEmulator& empty = *loggers[1];
    empty.eraseMemory();
    const std::vector<std::uint16_t> setups = setupNumbers();
    log::ScopedObserver observer;

    EXPECT_TRUE(runRoad()) << printed.str();

    AttachedDevice* device = deviceOf(empty);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->getMemoryEmpty());
    EXPECT_TRUE(device->getRecordingInfo().getDownloadedFilePaths().empty());
    EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS);
    EXPECT_EQ(empty.state().setupNumber, setups[1] + 1);
    EXPECT_FALSE(observer.contains(log::Level::WARNING, "not programmed"));
    EXPECT_TRUE(printedLine("  " + device->getSerialNumber() + ": nothing to download; programmed")) << printed.str();
    for (std::size_t i : {0u, 2u})
        expectCameThrough(*loggers[i], setups[i]);
    EXPECT_EQ(datxFiles(), kDockSize - 1);
    EXPECT_TRUE(printedLine("3 of 3 logger(s) came through")) << printed.str();
    EXPECT_EQ(setupLogResults().at(device->getSerialNumber()), "SUCCESS");
}

TEST_F(DeviceRoadTool, SilentLoggerFailsAloneAndTheOthersComeThrough)
{
    plugDock();
    LoggerEmulator& silent = *loggers[0];
    silent.faults().silent = true;
    const std::vector<std::uint16_t> setups = setupNumbers();

    EXPECT_FALSE(runRoad()) << printed.str();

    expectRecordingKept(silent, setups[0]);
    // Its port's identity names it, although it never said a word.
    AttachedDevice* device = deviceOf(silent);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->isFullyConnected());
    EXPECT_NE(device->getDownloadState(), DL_STATE_SUCCESSFUL);
    EXPECT_EQ(device->getProgrammingState(), PROG_STATE_FAILED_NOT_CONNECTED);
    EXPECT_TRUE(printedLine("  " + device->getSerialNumber() + ": not connected; not downloaded, not programmed"))
        << printed.str();
    for (std::size_t i : {1u, 2u})
        expectCameThrough(*loggers[i], setups[i]);
    EXPECT_EQ(datxFiles(), kDockSize - 1);
    EXPECT_TRUE(printedLine("2 of 3 logger(s) came through")) << printed.str();
}

// A command line that does not name a run ends the program: the help with 0 on standard
// output, anything it cannot take with 2 and the option list on standard error.
TEST(DeviceRoadCommandLine, EndsWithTheHelpOrRefusesWithTheOptionList)
{
    struct Case {
        std::vector<const char*> args;
        int exitStatus;
        const char* errorNames;  // what the error output names besides the option list; "" for no error
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--dock", "--help"}, 0, ""},
        {{"dock"}, 2, "dock"},
        {{"--dock", "now"}, 2, "now"},
        {{"--out", "a", "b"}, 2, "b"},
        {{"--docks"}, 2, "docks"},
        {{"--hours"}, 2, "hours"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"kiv_device_road"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::ostringstream out, err;
        const auto parsed = tools::parseDeviceRoadOptions(static_cast<int>(argv.size()), argv.data(), out, err);
        if (!std::holds_alternative<int>(parsed)) {
            ADD_FAILURE() << "a run was started";
            continue;
        }
        EXPECT_EQ(std::get<int>(parsed), c.exitStatus);
        const std::string list = c.exitStatus == 0 ? out.str() : err.str();
        EXPECT_NE(list.find("--dock"), std::string::npos) << "no option list:\n" << list;
        if (c.exitStatus == 0) {
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_EQ(out.str(), "");
            EXPECT_NE(err.str().find(c.errorNames), std::string::npos) << err.str();
        }
    }
}

TEST(DeviceRoadCommandLine, OptionsOfARun)
{
    const char* argv[] = {"kiv_device_road", "--dock", "--out", "there", "--hours", "3"};
    std::ostringstream out, err;
    const auto parsed = tools::parseDeviceRoadOptions(6, argv, out, err);
    ASSERT_TRUE(std::holds_alternative<tools::DeviceRoadOptions>(parsed)) << err.str();
    const auto& options = std::get<tools::DeviceRoadOptions>(parsed);
    EXPECT_TRUE(options.dock);
    EXPECT_EQ(options.outFolder, "there");
    EXPECT_EQ(options.logFolder, "there") << "the log goes with the files unless told otherwise";
    EXPECT_EQ(options.recordingHours, 3.0);
    EXPECT_EQ(out.str() + err.str(), "");
}

// The start of a run: a folder for the files that cannot be made ends the program before it says
// anything else; a log folder that cannot be made only costs the log file.
TEST(DeviceRoadStart, AFolderThatCannotBeMadeOrIsNotNamedIsRefusedFirst)
{
    test::TempFolder temp;
    const std::string blocker = temp.makeFile("blocker").string();
    const std::string fresh = (temp.path() / "fresh" / "run").string();
    struct Case {
        std::vector<std::string> args;
        int exitStatus;         // -1: a run starts
        const char* errorNames; // what the error output names; "" for none
        const char* neverSays;  // what it must not say
    };
    const Case cases[] = {
        {{"--out", ""}, 2, "--out needs a folder", "/logs"},
        {{"--log-folder", ""}, 2, "--log-folder needs a folder", "/logs"},
        {{"--out", blocker + "/x"}, 2, "cannot create", "running without a log file"},
        {{"--out", blocker}, 2, "cannot create", "running without a log file"},
        {{"--out", fresh}, -1, "", "kiv_device_road"},
        {{"--out", fresh, "--log-folder", blocker + "/y"}, -1, "running without a log file", "cannot create"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"kiv_device_road"};
        for (const std::string& arg : c.args)
            argv.push_back(arg.c_str());
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::ostringstream out, err;
        VF_V3_Logger logger;
        const auto started =
            tools::startDeviceRoad(static_cast<int>(argv.size()), argv.data(), logger, "KIVtransfer", out, err);
        if (c.exitStatus < 0) {
            EXPECT_TRUE(std::holds_alternative<tools::DeviceRoadOptions>(started)) << err.str();
            EXPECT_TRUE(std::filesystem::is_directory(fresh));
        } else if (const int* exitStatus = std::get_if<int>(&started)) {
            EXPECT_EQ(*exitStatus, c.exitStatus);
        } else {
            ADD_FAILURE() << "a run was started";
        }
        EXPECT_NE(err.str().find(c.errorNames), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find(c.neverSays), std::string::npos) << err.str();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(blocker)) << "the file given as a folder was touched";
}

// The run goes on without a log file when its folder cannot be made, and says which folder.
TEST(DeviceRoadLog, AFolderThatCannotBeMadeIsNamed)
{
    test::TempFolder temp;
    const std::string folder = (temp.makeFile("blocker") / "run").string();
    VF_V3_Logger logger;
    std::ostringstream err;
    tools::startDeviceRoadLog(logger, "KIVtransfer", folder, err);
    EXPECT_NE(err.str().find("running without a log file"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(folder + "/logs"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kiv
