// The sector stream carries no checksum: one byte too many anywhere in it moves every later
// sector by a byte. A download counts only when its sectors hold together; otherwise it failed
// safe: no file, no downloaded mark, the recording still on the logger.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/RecordingMemory.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;

class DownloadStream : public testing_support::DeviceRoadFixture {
protected:
    // The download of `device` failed and left everything as it was: no file, no downloaded
    // mark, the recording still on the logger, and a warning naming the logger.
    void expectFailedSafe(AttachedDevice& device, LoggerEmulator& logger, std::uint32_t stopSector,
                          const log::ScopedObserver& observer)
    {
        EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
        EXPECT_EQ(datxFiles(), 0u);
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_FALSE(logger.state().downloadedMark);
        ASSERT_NE(logger.memory(), nullptr);
        EXPECT_EQ(logger.memory()->stopSector(), stopSector);
        EXPECT_FALSE(observer.contains(log::Level::INFO, "download successful"));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + ": "));
    }

    // The same road as the clean twin's: the file holds the recording, the logger is marked.
    void expectLikeTheCleanTwin(AttachedDevice& device, LoggerEmulator& logger, const log::ScopedObserver& observer)
    {
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(datxFiles(), 1u);
        EXPECT_TRUE(logger.state().downloadedMark);
        EXPECT_TRUE(observer.contains(log::Level::INFO, "download successful"));
        EXPECT_FALSE(observer.contains(log::Level::WARNING, device.getSerialNumber()));
        expectFilesHoldTheRecordings();
    }
};

TEST_F(DownloadStream, AStreamOneByteOffFailsSafe)
{
    enum class Where { Nowhere, First, Middle, Last };
    struct Case {
        const char* name;
        LoggerFamily family;
        Where where;
    };
    const Case cases[] = {
        {"clean MK4", LoggerFamily::MK4, Where::Nowhere},
        {"clean Micro", LoggerFamily::Micro, Where::Nowhere},
        {"clean MK4Plus", LoggerFamily::MK4Plus, Where::Nowhere},
        {"MK4, ahead of the first sector", LoggerFamily::MK4, Where::First},
        {"MK4, in the middle", LoggerFamily::MK4, Where::Middle},
        {"MK4, ahead of the last sector", LoggerFamily::MK4, Where::Last},
        {"Micro, ahead of the first sector", LoggerFamily::Micro, Where::First},
        {"MK4Plus, in the middle", LoggerFamily::MK4Plus, Where::Middle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        plugLogger(c.family, 301);
        LoggerEmulator& logger = *loggers.front();
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        const std::uint32_t stop = logger.memory()->stopSector();
        ASSERT_GT(stop, 4u);
        const std::uint32_t sectors = stop + 1;
        const std::optional<std::uint32_t> before = c.where == Where::First ? std::optional<std::uint32_t>(0)
            : c.where == Where::Middle                                    ? std::optional<std::uint32_t>(sectors / 2)
            : c.where == Where::Last                                      ? std::optional<std::uint32_t>(sectors - 1)
                                                                          : std::nullopt;
        if (before)
            logger.faults().strayStreamByte = LoggerFaults::StrayStreamByte{*before, 0xA5};

        log::ScopedObserver observer;
        download();
        if (!before) {
            expectLikeTheCleanTwin(device, logger, observer);
            continue;
        }
        EXPECT_FALSE(logger.faults().strayStreamByte.has_value()) << "the fault did not come into play";
        expectFailedSafe(device, logger, stop, observer);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                               + ": the sectors do not hold together"));
    }
}

}  // namespace
}  // namespace kiv
