#pragma once
// The emulated USB serial bus: the FtdiBackend that tests and the emulated set-up install in
// place of the driver. It holds the plugged ports in driver index order (unplugging one shifts
// the indices above it down), hands out handles, and lets tests inject faults.
//
// Handles are tokens looked up in the bus's own table, never pointers into it: a null,
// made-up, closed or foreign handle gets FT_INVALID_HANDLE, a handle whose port has gone
// (unplugged or re-cycled) gets FT_IO_ERROR until it is closed. A port has at most one
// open handle.
//
// FT_GetQueueStatus and FT_Read cost pollCost of clock time each (Clock::tick), so that a
// loop that polls without sleeping still gets somewhere in virtual time. FT_Read of more
// bytes than are visible waits, in clock time, for them up to the read time-out (0, the
// driver's "wait for ever", waits kUnsetReadTimeout here) and returns what it has.
//
// Thread-safe: one lock guards the whole bus; the peers are called under it and may call
// back into their PortLink. The bus does not own the peers: a peer outlives its port (or is
// unplugged first), and is detached whenever its port leaves the bus. A bus that is
// destroyed while installed uninstalls itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock/Clock.h"
#include "emulation/ftdi/DriverCall.h"
#include "emulation/ftdi/EmulatedPort.h"
#include "platform/ftdi/FtdiBackend.h"
#include "emulation/ftdi/PortSettings.h"
#include "emulation/ftdi/PortSetup.h"

namespace kiv::ftdi::emu {

using PortId = std::uint32_t;

// What a test can see of a port besides its line settings.
struct PortStatus {
    bool plugged = false;
    bool open = false;
    PortSettings settings;
    std::uint32_t locationId = 0;
    unsigned resets = 0;
    unsigned purges = 0;
    unsigned cycles = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t bytesRead = 0;
};

class EmulatedBus final : public FtdiBackend {
public:
    using duration = platform::Clock::duration;
    using Action = std::function<void(EmulatedBus&)>;

    static constexpr std::chrono::microseconds kDefaultPollCost{20};
    static constexpr std::chrono::seconds kDefaultCycleAbsence{1};
    static constexpr std::chrono::milliseconds kUnsetReadTimeout{3000};
    static constexpr std::uint32_t kMinBaudRate = 183;
    static constexpr std::uint32_t kMaxBaudRate = 3'000'000;

    EmulatedBus();
    ~EmulatedBus() override;
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Plugs a port in behind the others; its peer is attached at once. Throws
    // std::invalid_argument when an EEPROM string does not fit its field.
    PortId plug(PortSetup setup);
    // Pulls a port out (also one that is away for a re-cycle); false when there is no such port.
    bool unplug(PortId id);
    std::size_t portCount() const;
    std::optional<PortId> portAt(int index) const;
    PortStatus status(PortId id) const;

    // Clock time that FT_GetQueueStatus and FT_Read cost.
    void setPollCost(duration d);
    // How long a re-cycled port stays away.
    void setCycleAbsence(duration d);
    // Another program holds the port open (or lets it go): while held, every FT_Open of it
    // fails as the driver's does for a port in use, so its EEPROM identity cannot be read.
    // False when there is no such port.
    bool holdOpenElsewhere(PortId id, bool held = true);

    // Failure injection. The next `times` calls of `call` (on `port` only, when given; by
    // index or handle) fail with `status` without any effect.
    void failNext(DriverCall call, FT_STATUS status, int times = 1, std::optional<PortId> port = {});
    // The next `times` reads (on `port` only, when given) return at most maxBytes.
    void limitNextReads(std::uint32_t maxBytes, int times = 1, std::optional<PortId> port = {});
    // Runs `action` just before the nth call of `call` from now on (n from 1), e.g. to unplug
    // a port in the middle of a transfer or to change the count during an enumeration.
    void onCall(DriverCall call, int nth, Action action);
    std::uint64_t callCount(DriverCall call) const;

    // FtdiBackend
    FT_STATUS listDeviceCount(std::uint32_t* count) override;
    FT_STATUS listLocationByIndex(int index, std::uint32_t* locationId) override;
    FT_STATUS open(int index, FT_HANDLE* handle) override;
    FT_STATUS close(FT_HANDLE handle) override;
    FT_STATUS read(FT_HANDLE handle, void* buffer, std::uint32_t n, std::uint32_t* bytesRead) override;
    FT_STATUS write(FT_HANDLE handle, const void* buffer, std::uint32_t n, std::uint32_t* bytesWritten) override;
    FT_STATUS resetDevice(FT_HANDLE handle) override;
    FT_STATUS setBaudRate(FT_HANDLE handle, std::uint32_t baudRate) override;
    FT_STATUS setDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                     std::uint8_t parity) override;
    FT_STATUS setFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override;
    FT_STATUS setDtr(FT_HANDLE handle, bool raised) override;
    FT_STATUS purge(FT_HANDLE handle, std::uint32_t mask) override;
    FT_STATUS setTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FT_STATUS getQueueStatus(FT_HANDLE handle, std::uint32_t* bytesQueued) override;
    FT_STATUS setLatencyTimer(FT_HANDLE handle, std::uint8_t latencyMs) override;
    FT_STATUS eeRead(FT_HANDLE handle, FT_PROGRAM_DATA* data) override;
    FT_STATUS cyclePort(FT_HANDLE handle) override;

private:
    struct Slot {
        std::unique_ptr<EmulatedPort> port;
        bool present = true;  // false while away for a re-cycle
        platform::Clock::time_point returnsAt{};
        unsigned generation = 0;  // bumped whenever the port leaves the bus
        std::optional<std::uintptr_t> openHandle;
        bool heldElsewhere = false;
        PortStatus counters;
    };
    struct HandleEntry {
        PortId port = 0;
        unsigned generation = 0;
    };
    struct Fault {
        DriverCall call;
        FT_STATUS status;
        int remaining;
        std::optional<PortId> port;
    };
    struct ReadLimit {
        std::uint32_t maxBytes;
        int remaining;
        std::optional<PortId> port;
    };
    struct Trigger {
        DriverCall call;
        int remaining;
        Action action;
    };
    // The port a handle call acts on, or the status that stops it.
    struct Target {
        FT_STATUS status = FT_OK;
        PortId id = 0;
        Slot* slot = nullptr;
        bool portGone = false;
    };

    void bringBackCycledPorts();
    void enter(DriverCall call);
    FT_STATUS injected(DriverCall call, std::optional<PortId> port);
    Target target(DriverCall call, FT_HANDLE handle);
    std::optional<PortId> presentAt(int index) const;
    std::uint32_t takeReadLimit(PortId id, std::uint32_t n);
    void leaveBus(PortId id, Slot& slot);
    duration pollCost() const;

    mutable std::recursive_mutex mutex_;
    std::map<PortId, Slot> slots_;
    std::vector<PortId> order_;  // present ports in index order
    std::map<std::uintptr_t, HandleEntry> handles_;
    std::uintptr_t nextHandle_;
    PortId nextPort_ = 1;
    std::atomic<duration::rep> pollCost_{duration(kDefaultPollCost).count()};
    duration cycleAbsence_ = kDefaultCycleAbsence;
    std::vector<Fault> faults_;
    std::vector<ReadLimit> readLimits_;
    std::vector<Trigger> triggers_;
    std::uint64_t calls_[kDriverCallCount] = {};
};

}  // namespace kiv::ftdi::emu
