#pragma once
// "H": the logger's EEPROM block, which holds its setup history.

#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;

class CR_ReadEEPROM : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'H';
    static constexpr std::uint32_t kReplyBytes = 256;

    CR_ReadEEPROM(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);
    static bool supportsEepromRead(const AttachedDevice& device);
    // Whether a logger with this identity keeps a setup history it can send.
    static bool modelHasEeprom(int deviceType, int deviceCode, int firmwareVersion);
};

}  // namespace kiv
