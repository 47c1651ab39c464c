#pragma once
// Asks one logger, and only that logger, for a value it must not be mistaken about: a reply is
// taken only as the second of two whole replies in a row that agree, each on a line that stayed
// quiet behind it. One garbled reply never passes for the value. Used outside the commands that
// serve every logger at once: in the programming, and in a download that asks one logger again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class AttachedDevice;

struct ConfirmedAsk {
    // A confirming ask goes to a logger that has just answered the same request: its reply is
    // looked for this often, and up to three more asks than the attempts confirm the value.
    static constexpr int kConfirmingPollMs = 20;
    static constexpr int kConfirmingAsks = 3;

    // How the replies are waited for: polled every `pollMs`, each ask given up after
    // `limitSeconds`; `attempts` asks without a whole reply end the asking.
    struct Pace {
        int pollMs;
        double limitSeconds;
        int attempts;
    };
    struct Answer {
        // The reply two whole replies in a row agreed on; none when they never did.
        std::optional<std::vector<std::uint8_t>> reply;
        // Every attempt went without a whole reply.
        bool timedOut = false;
    };
    // Asks `device` with the one-byte `command` for a reply of `bytes`, until two whole ones in a
    // row agree (the same, or `within` each other where given). Ends at once, with nothing, when
    // the logger loses a stage flag.
    static Answer ask(AttachedDevice& device, std::uint8_t command, std::size_t bytes,
                      CommandResponse::Agreement within, const Pace& pace);
};

}  // namespace kiv
