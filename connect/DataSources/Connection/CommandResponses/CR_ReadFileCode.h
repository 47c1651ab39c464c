#pragma once
// "z": the file code the user gave the recording when it was programmed.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;

class CR_ReadFileCode : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'z';
    static constexpr std::uint32_t kReplyBytes = 8;
    // Eight erased bytes: no file code was programmed.
    static constexpr std::uint8_t kErased = 0xFF;

    CR_ReadFileCode(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header);
};

}  // namespace kiv
