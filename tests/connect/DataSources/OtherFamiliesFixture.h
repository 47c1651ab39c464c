#pragma once
// Emulated mK3, LapTAC and ROQ loggers on the bus, each placed straight into its family's
// list (the enumeration would hold them as unrecognised), then taken through stages 1 to 3.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/DataSources/DownloadManager.h"
#include "core/parse/DatxFileParser.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"
#include "tests/connect/DataSources/ListPlacement.h"
#include "tests/support/TempFolder.h"

namespace kiv::testing_support {

class OtherFamiliesFixture : public LinkFixture {
protected:
    // Plugs a logger of `family` and puts its device into the list in `slot`.
    template <class Emulator>
    Emulator& place(LoggerFamily family, int slot)
    {
        LoggerEmulator& logger = plugLogger(family);
        placeInList(*manager, slot, logger, static_cast<std::int32_t>(ports.size() - 1),
                    0x100 + static_cast<std::uint32_t>(ports.size()));
        return static_cast<Emulator&>(logger);
    }

    AttachedDevice& deviceIn(int slot, std::size_t index = 0) { return manager->getList(slot)[index]; }

    void connectPlaced()
    {
        manager->connectAllStage1_FTDI();
        manager->connectAllStage2_KIV();
        manager->connectAllStage3_KIVDeviceInfo();
    }

    void download()
    {
        DownloadManager downloads;
        downloads.downloadAllDatxFiles(*manager, out.str() + "/");
    }

    // The file written for the device's recording `recording`, read back.
    std::unique_ptr<DatxFileParser> readBack(AttachedDevice& device, std::size_t recording = 0)
    {
        const std::vector<std::string> names = device.getRecordingInfo().getDownloadedFilePaths();
        auto parsed = std::make_unique<DatxFileParser>();
        EXPECT_GT(names.size(), recording);
        if (names.size() > recording)
            parsed->parseFile(out.str() + "/", names[recording], ".datx");
        return parsed;
    }

    test::TempFolder out;
};

}  // namespace kiv::testing_support
