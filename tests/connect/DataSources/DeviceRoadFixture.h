#pragma once
// Emulated loggers on the emulated bus, driven through KivUsbManager the way the user
// interface drives it: start a job, then a non-blocking check every 200 ms of (virtual)
// time until the job has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/DataSources/DownloadManager.h"
#include "connect/DataSources/KivUsbManager.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxFileParser.h"
#include <map>
#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/support/TempFolder.h"

namespace kiv::testing_support {

inline std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> splitFields(const std::string& row)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at = row.find(';'); at != std::string::npos; at = row.find(';', from)) {
        fields.push_back(row.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(row.substr(from));
    return fields;
}

// The one file of today with this prefix in `folder`.
inline std::filesystem::path todaysLog(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1u) << prefix;
    return found.empty() ? std::filesystem::path() : found.front();
}

// The sample bytes the logger's memory held, sector by sector, as the file must carry them.
inline std::vector<std::uint8_t> recordedData(const emulator::LoggerEmulator& logger)
{
    const emulator::RecordingMemory& memory = *logger.memory();
    std::vector<std::uint8_t> data;
    for (std::uint32_t n = 0; n <= memory.stopSector(); ++n) {
        const auto sector = memory.sector(n);
        data.insert(data.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(memory.format().payloadBytes));
    }
    return data;
}

inline constexpr std::ptrdiff_t kHeaderBlockBytes = 1024;

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


class DeviceRoadFixture : public ::testing::Test {
protected:
    using Start = void (KivUsbManager::*)();
    using Check = bool (KivUsbManager::*)();
    static constexpr std::chrono::milliseconds kPollPeriod{200};
    // Real time a job thread may go without a clock call before the clock moves on without it.
    // A job thread that ends leaves the clock at once; one held up on a busy machine must not
    // fall out of step with the loggers, so the grace is long.
    static constexpr std::chrono::milliseconds kIdleGrace{5000};

    DeviceRoadFixture() { newUsbManager(); }

    // For the next case of a table: a new manager, no logger plugged in, an empty folder.
    void startOver()
    {
        if (dockPlugged_) {
            tree.removeDevice(*dockRoot_, 1);
            dockPlugged_ = false;
        }
        newUsbManager();
        while (bus.portCount() > 0)
            bus.unplug(*bus.portAt(0));
        loggers.clear();
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
            std::filesystem::remove_all(entry.path());
    }

    void newUsbManager()
    {
        usbManager = std::make_unique<KivUsbManager>();
        usbManager->setDownloadFolder(out.str());
        usbManager->setDeviceLogFolder(out.str());
    }
    ~DeviceRoadFixture() override { usbManager.reset(); }

    // A logger holding a short recording of movement and rest.
    emulator::LoggerEmulator& makeLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
    {
        emulator::LoggerEmulator& logger = machine.addLogger(family, serialLow);
        emulator::RecordingSpec spec;
        spec.seed = serialLow;
        spec.script.move(60, emulator::Posture::Standing)
            .still(120, emulator::Posture::LyingBack)
            .move(30, emulator::Posture::Sitting);
        logger.loadRecording(spec);
        return logger;
    }

    static ftdi::emu::PortSetup portOf(emulator::LoggerEmulator& logger, std::uint32_t locationId = 0)
    {
        return emulation::EmulatedMachine::portOf(logger, locationId);
    }

    ftdi::emu::PortId plugLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
    {
        return bus.plug(portOf(makeLogger(family, serialLow), 0x10 + static_cast<std::uint32_t>(loggers.size())));
    }

    // Two loggers of one family holding the same recording, each on its own port, with serials
    // `firstSerial` and the next: a test makes the first misbehave and holds it to the second,
    // its clean twin. `prepare` sets each up before its recording is loaded.
    // `inDock`: the two in slots 1 and 2 of a motiDOCK of their own.
    void plugTwinsHolding(const emulator::RecordingSpec& spec, emulator::LoggerFamily family, std::uint16_t firstSerial,
                          const std::function<void(emulator::LoggerEmulator&)>& prepare = {}, bool inDock = false)
    {
        std::optional<usb::EmulatedUsbTree::HubId> dock;
        if (inDock)
            dock = addDock();
        unsigned slot = 0;
        for (std::uint16_t serial : {firstSerial, static_cast<std::uint16_t>(firstSerial + 1)}) {
            emulator::LoggerEmulator& logger = machine.addLogger(family, serial);
            if (prepare)
                prepare(logger);
            logger.loadRecording(spec);
            if (dock)
                tree.plugSerialPort(*dock, ++slot, portOf(logger));
            else
                bus.plug(portOf(logger, 0x10 + serial));
        }
    }

    // A motiDOCK with empty slots, on a root hub of its own that stays in the tree (as a root hub
    // does); the next startOver takes the dock out.
    usb::EmulatedUsbTree::HubId addDock(unsigned slotCount = 4)
    {
        constexpr unsigned kDockBus = 9;
        if (!dockRoot_)
            dockRoot_ = tree.addRootHub(kDockBus, 4);
        if (dockPlugged_)
            tree.removeDevice(*dockRoot_, 1);
        dockPlugged_ = true;
        return tree.addDock(*dockRoot_, 1, "DOCK-" + std::to_string(++docksAdded_), slotCount);
    }

    // Three loggers, one of each family, in the slots of one motiDOCK.
    void plugDockOfThree()
    {
        const auto root = tree.addRootHub(1, 4);
        const auto dock = tree.addDock(root, 2, "DOCK-1", 4);
        tree.plugSerialPort(dock, 1, portOf(makeLogger(emulator::LoggerFamily::Micro, 101)));
        tree.plugSerialPort(dock, 2, portOf(makeLogger(emulator::LoggerFamily::MK4, 102)));
        tree.plugSerialPort(dock, 3, portOf(makeLogger(emulator::LoggerFamily::MK4Plus, 103)));
    }

    // Polls `check` every 200 ms from the job's start until it returns true, as the window's
    // timer does; `observe` runs on every poll, before the check. False when the job did not end
    // within `limit`.
    bool runJob(Start start, Check check, const std::function<void()>& observe = {},
                std::chrono::seconds limit = std::chrono::minutes(10))
    {
        const auto begun = clock.now();
        const std::uint64_t come = clock.threadsCome();
        (usbManager.get()->*start)();
        // The job's thread takes part in the clock from its first call on: a sleep of the test's
        // before that would move time on without it, by as many polls as the machine held it up.
        while (clock.threadsCome() == come && !(usbManager.get()->*check)()) {
        }
        // Each poll at a whole number of periods from the start, however far the job's thread
        // ticked on while the test looked: a job is seen to end at the first poll after it did.
        for (auto poll = begun + kPollPeriod; poll - begun <= limit; poll += kPollPeriod) {
            const auto now = clock.now();
            if (poll > now)
                clock.sleepFor(poll - now);
            if (observe)
                observe();
            if ((usbManager.get()->*check)())
                return true;
        }
        return false;
    }

    // Stages 0 to 8, each started and polled to its end.
    void connect()
    {
        int stage = 0;
        for (const KivUsbManager::Job& job : KivUsbManager::connectStages()) {
            ASSERT_TRUE(runJob(job.start, job.check)) << "stage " << stage;
            ++stage;
        }
    }

    // Every device of the visited lists, in visiting order.
    std::vector<AttachedDevice*> devices()
    {
        std::vector<AttachedDevice*> all;
        usbManager->getConnectionManager().forEachDevice([&all](AttachedDevice& d) { all.push_back(&d); });
        return all;
    }

    // Downloads and follows the progress as the device-list model would.
    void download()
    {
        progress.clear();
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll,
                           [this] { observeProgress(); }));
        observeProgress();
    }

    void observeProgress()
    {
        usbManager->getConnectionManager().forEachDeviceWithIndex([this](int slot, unsigned index, AttachedDevice& d) {
            progress[d.getSerialNumber()].push_back(
                {DownloadManager::getDownloadProgressPercent(usbManager->getConnectionManager(), slot, index),
                 usbManager->getDeviceDownloadState(slot, index)});
        });
    }

    void program(const std::string& fileCodePrefix)
    {
        int n = 0;
        for (AttachedDevice* device : devices())
            device->setFileCode(fileCodePrefix + std::to_string(++n));
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_ProgramAll, &KivUsbManager::checkThreadComplete_ProgramAll));
    }

    emulator::LoggerEmulator& loggerOf(const AttachedDevice& device)
    {
        for (auto& logger : loggers) {
            if (logger->eepromSerial().find(device.getSerialNumber().substr(2)) != std::string::npos)
                return *logger;
        }
        ADD_FAILURE() << "no logger for " << device.getSerialNumber();
        return *loggers.front();
    }

    // Each device's file reads back whole, with the bytes its logger's memory held; but for the
    // logger `notDownloaded`, which has no file.
    void expectFilesHoldTheRecordings(const emulator::LoggerEmulator* notDownloaded = nullptr)
    {
        for (AttachedDevice* device : devices()) {
            if (notDownloaded && &loggerOf(*device) == notDownloaded) {
                EXPECT_TRUE(device->getRecordingInfo().getDownloadedFilePaths().empty()) << device->getSerialNumber();
                continue;
            }
            const std::vector<std::string> names = device->getRecordingInfo().getDownloadedFilePaths();
            ASSERT_EQ(names.size(), 1u) << device->getSerialNumber();
            DatxFileParser parsed;
            parsed.parseFile(out.str() + "/", names.front(), ".datx");
            EXPECT_EQ(parsed.getStatus(), DATX_STATUS_OK) << names.front();
            // On disk: the header block, every sample byte the logger held, then "tail".
            const std::vector<std::uint8_t> expected = recordedData(loggerOf(*device));
            const std::vector<std::uint8_t> file = fileBytes(out.path() / (names.front() + ".datx"));
            ASSERT_GE(file.size(), kHeaderBlockBytes + expected.size() + 4) << names.front();
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + kHeaderBlockBytes))
                << names.front();
            EXPECT_EQ(std::string(file.begin() + kHeaderBlockBytes + static_cast<std::ptrdiff_t>(expected.size()),
                                  file.begin() + kHeaderBlockBytes + static_cast<std::ptrdiff_t>(expected.size()) + 4),
                      "tail");
            // Read back, the section keeps the recorded samples; only the erased end of the
            // last sector may be left out.
            const std::vector<std::uint8_t>& parsedData = parsed.getDataSection().rawData;
            ASSERT_LE(parsedData.size(), expected.size());
            EXPECT_TRUE(std::equal(parsedData.begin(), parsedData.end(), expected.begin()));
            EXPECT_TRUE(std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(parsedData.size()), expected.end(),
                                    [](std::uint8_t b) { return b == 0xFF; }));
            EXPECT_EQ(parsed.getHeader().getSerialNumberString(), device->getSerialNumber());
        }
    }

    // The header of the device's file, which must read back whole.
    DatxHeader headerOfFile(AttachedDevice& device)
    {
        DatxFileParser parsed;
        const std::vector<std::string> names = device.getRecordingInfo().getDownloadedFilePaths();
        if (!names.empty())
            parsed.parseFile(out.str() + "/", names.front(), ".datx");
        EXPECT_EQ(parsed.getStatus(), DATX_STATUS_OK) << device.getSerialNumber();
        return parsed.getHeader();
    }

    // What the device's file holds after its header block: the samples and the tail. Nothing
    // when the device has no file.
    std::vector<std::uint8_t> bytesAfterHeaderOf(AttachedDevice& device)
    {
        const std::vector<std::string> names = device.getRecordingInfo().getDownloadedFilePaths();
        if (names.empty())
            return {};
        std::vector<std::uint8_t> bytes = fileBytes(out.path() / (names.front() + ".datx"));
        bytes.erase(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(kHeaderBlockBytes, std::ssize(bytes)));
        return bytes;
    }

    // The ".datx" files in the download folder.
    std::size_t datxFiles() const
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
            n += entry.path().extension() == ".datx" ? 1 : 0;
        return n;
    }

    struct Seen {
        unsigned percent;
        int state;
    };
    std::map<std::string, std::vector<Seen>> progress;

    emulation::EmulatedMachine machine{kIdleGrace};
    platform::VirtualClock& clock = machine.clock();
    std::vector<std::unique_ptr<emulator::LoggerEmulator>>& loggers = machine.loggers();
    ftdi::emu::EmulatedBus& bus = machine.bus();
    usb::EmulatedUsbTree& tree = machine.tree();
    test::TempFolder out;
    std::unique_ptr<KivUsbManager> usbManager;

private:
    unsigned docksAdded_ = 0;
    std::optional<usb::EmulatedUsbTree::HubId> dockRoot_;
    bool dockPlugged_ = false;
};

}  // namespace kiv::testing_support
