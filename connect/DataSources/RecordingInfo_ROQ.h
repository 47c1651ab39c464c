#pragma once

#include <cstdint>
#include <optional>

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// ROQ sectors: 4-byte groups with marker runs, and a status record of their own layout.
class RecordingInfo_ROQ : public RecordingInfo {
public:
    // ROQ recording entries are not made here: the logger's recordings are added one by one.
    void setup(const DatxHeader& deviceHeader) override;
    // Appends the entry of a recording held in sectors `startSector` to `stopSector`.
    void addRecording(const DatxHeader& deviceHeader, std::uint32_t startSector, std::uint32_t stopSector);
    SectorSamples decodeSector(unsigned recording, Sector sector) override;
    void addSectorRecord(unsigned recording, Sector sector) override;

protected:
    std::optional<FlashRate> flashRate() const override;
    bool ownsStreamSector(unsigned recording, std::uint32_t index) const override;
    // Its replies tell each recording's sectors and times, not its flashes.
    bool tellsLedFlashCount() const override { return false; }
    // The stop sector names the one after the recording's last, where its next recording may
    // begin: the memory after a recording is not memory the logger left unwritten.
    bool readsPastTheStop() const override { return false; }
};

}  // namespace kiv
