/*
 * Stands in for the FTDI driver with a set of emulated ports that can be plugged in, unplugged and
 * cycled. A driver call takes the bus lock, is counted, fires due triggers, lets cycled ports
 * return and looks for an injected fault before its arguments are checked and the port acts. Calls
 * on a handle do this through one shared lookup, which also tells whether the port behind the
 * handle is still the one that was opened. The private helpers expect the lock to be held already.
 * Device notices and the time cost of polling are handled outside the lock.
 */
#include "emulation/ftdi/EmulatedBus.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/usb/UsbDeviceNotices.h"

namespace kiv::ftdi::emu {

namespace {

// Handle values are counted from here; they only look like pointers.
constexpr std::uintptr_t kFirstHandle = 0x10000;
// Handles run 0x10000, 0x10010, 0x10020 and are not reused, so a closed handle can't come to mean
// a later opening.
constexpr std::uintptr_t kHandleStep = 0x10;
constexpr std::uint8_t kMaxLatencyMs = 255;
constexpr std::uint8_t kMaxParity = 4;
constexpr std::chrono::milliseconds kReadWaitStep{1};

std::uintptr_t handleValue(FT_HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

void checkFits(const std::string& text, std::uint32_t bufferSize, const char* what)
{
    // The extra byte is the terminating zero: a 15-character text needs a buffer of 16.
    if (text.size() + 1 > bufferSize)
        throw std::invalid_argument(std::string("EEPROM ") + what + " too long: " + text);
}

void copyText(const std::string& text, char* out, std::uint32_t bufferSize)
{
    // bufferSize must be at least 1, or the subtraction wraps round.
    const std::size_t n = std::min<std::size_t>(text.size(), bufferSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool matches(const std::optional<PortId>& filter, std::optional<PortId> port)
{
    // No filter matches every call. A filter naming a port does not match a call that concerns no
    // port, such as listDeviceCount.
    return !filter || filter == port;
}

}  // namespace

EmulatedBus::EmulatedBus() : nextHandle_(kFirstHandle) {}

EmulatedBus::~EmulatedBus()
{
    // Another backend may have been installed since; that one is left in place.
    if (&backend() == this)
        setBackend(nullptr);
}

PortId EmulatedBus::plug(PortSetup setup)
{
    // The texts are checked before anything changes, so a throw leaves the bus as it was and sends
    // no notice.
    checkFits(setup.manufacturer, FT_EE_MANUFACTURER_SIZE, "manufacturer");
    checkFits(setup.manufacturerId, FT_EE_MANUFACTURER_ID_SIZE, "manufacturer id");
    checkFits(setup.description, FT_EE_DESCRIPTION_SIZE, "description");
    checkFits(setup.serialNumber, FT_EE_SERIAL_NUMBER_SIZE, "serial number");
    PortId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextPort_++;
        Slot& slot = slots_[id];
        slot.port = std::make_unique<EmulatedPort>(std::move(setup), mutex_);
        // A new port goes to the end of the list, so the ports already there keep their indexes.
        order_.push_back(id);
        slot.port->connectPeer();
    }
    // Outside the bus lock: the listener may ask the bus about its ports.
    usb::announceDevice(usb::DeviceNotice::Arrival);
    return id;
}

bool EmulatedBus::unplug(PortId id)
{
    {
        std::lock_guard lock(mutex_);
        const auto it = slots_.find(id);
        if (it == slots_.end())
            return false;
        // A port that is away on a cycle has already left the bus and only its slot remains;
        // erasing that slot also stops it from coming back.
        if (it->second.present)
            leaveBus(id, it->second);
        slots_.erase(it);
    }
    usb::announceDevice(usb::DeviceNotice::Removal);
    return true;
}

void EmulatedBus::leaveBus(PortId id, Slot& slot)
{
    // Raising the generation kills the open handle without touching handles_. The entry stays, so
    // later calls on the handle report FT_IO_ERROR rather than FT_INVALID_HANDLE until it is
    // closed.
    ++slot.generation;
    slot.openHandle.reset();
    slot.present = false;
    // Ports after this one move down: with ports 1, 2 and 3 listed, index 0 means port 2 once port
    // 1 has left.
    std::erase(order_, id);
    slot.port->disconnectPeer();
}

std::size_t EmulatedBus::portCount() const
{
    std::lock_guard lock(mutex_);
    return order_.size();
}

std::optional<PortId> EmulatedBus::portAt(int index) const
{
    std::lock_guard lock(mutex_);
    return presentAt(index);
}

std::optional<PortId> EmulatedBus::presentAt(int index) const
{
    // An index is a position among the ports present now, not a PortId, and may mean another port
    // after the next plug, unplug or cycle.
    if (index < 0 || static_cast<std::size_t>(index) >= order_.size())
        return std::nullopt;
    return order_[static_cast<std::size_t>(index)];
}

PortStatus EmulatedBus::status(PortId id) const
{
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(id);
    if (it == slots_.end())
        return {};
    // The counters live in the slot, so they survive a cycle but not an unplug; the other fields
    // are filled in from the current state.
    PortStatus s = it->second.counters;
    s.plugged = it->second.present;
    s.open = it->second.openHandle.has_value();
    s.settings = it->second.port->settings();
    s.locationId = it->second.port->setup().locationId;
    return s;
}

// Atomic because read and getQueueStatus fetch the cost before they take the lock.
void EmulatedBus::setPollCost(duration d) { pollCost_.store(d.count(), std::memory_order_relaxed); }

EmulatedBus::duration EmulatedBus::pollCost() const { return duration(pollCost_.load(std::memory_order_relaxed)); }

void EmulatedBus::setCycleAbsence(duration d)
{
    std::lock_guard lock(mutex_);
    // Applies to later cycles only; a port already away keeps the return time it was given.
    cycleAbsence_ = d;
}

bool EmulatedBus::holdOpenElsewhere(PortId id, bool held)
{
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(id);
    if (it == slots_.end())
        return false;
    // Only open looks at this flag, so a handle that is already open goes on working.
    it->second.heldElsewhere = held;
    return true;
}

void EmulatedBus::failNext(DriverCall call, FT_STATUS status, int times, std::optional<PortId> port)
{
    std::lock_guard lock(mutex_);
    // Faults are used in the order they were added, so two for the same call take effect one after
    // the other. A count of 1 or less fails a single call.
    faults_.push_back({call, status, times, port});
}

void EmulatedBus::limitNextReads(std::uint32_t maxBytes, int times, std::optional<PortId> port)
{
    std::lock_guard lock(mutex_);
    readLimits_.push_back({maxBytes, times, port});
}

void EmulatedBus::onCall(DriverCall call, int nth, Action action)
{
    std::lock_guard lock(mutex_);
    // nth counts from now: 1 fires on the next such call, whatever number were made before.
    triggers_.push_back({call, nth, std::move(action)});
}

std::uint64_t EmulatedBus::callCount(DriverCall call) const
{
    std::lock_guard lock(mutex_);
    return calls_[static_cast<std::size_t>(call)];
}

// Nothing returns on a timer: a port whose absence has ended stays away until the next driver call
// runs this. Queries such as portCount do not bring it back.
void EmulatedBus::bringBackCycledPorts()
{
    const auto t = platform::now();
    for (auto& [id, slot] : slots_) {
        if (slot.present || slot.returnsAt > t)
            continue;
        slot.present = true;
        slot.port->returnFromCycle();
        // The returning port joins at the end, so its index may differ from the one it had before
        // the cycle.
        order_.push_back(id);
        slot.port->connectPeer();
    }
}

// Counts the call, fires its triggers and lets re-cycled ports come back.
void EmulatedBus::enter(DriverCall call)
{
    ++calls_[static_cast<std::size_t>(call)];
    for (std::size_t i = 0; i < triggers_.size();) {
        // Only calls of the same kind count down: a trigger set for the third Read goes 3, 2, 1
        // and fires when it reaches 0.
        if (triggers_[i].call == call && --triggers_[i].remaining <= 0) {
            // The action is moved out and its trigger erased before it runs, so it fires once and
            // may add triggers without disturbing the element being used. The index stays put
            // because the next trigger has moved into its place.
            Action action = std::move(triggers_[i].action);
            triggers_.erase(triggers_.begin() + static_cast<std::ptrdiff_t>(i));
            action(*this);
        } else {
            ++i;
        }
    }
    // Comes after the triggers and reads the clock afresh, so time that passes in an action counts
    // towards a port's return.
    bringBackCycledPorts();
}

FT_STATUS EmulatedBus::injected(DriverCall call, std::optional<PortId> port)
{
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->call != call || !matches(it->port, port))
            continue;
        // Copied first, since the fault may be erased before the return.
        const FT_STATUS status = it->status;
        if (--it->remaining <= 0)
            faults_.erase(it);
        return status;
    }
    return FT_OK;
}

EmulatedBus::Target EmulatedBus::target(DriverCall call, FT_HANDLE handle)
{
    // Must come before the lookups: triggers and returning ports can change the state they read.
    enter(call);
    const auto it = handles_.find(handleValue(handle));
    // An unknown handle is refused before faults are looked at, so it does not use one up.
    if (it == handles_.end())
        return {FT_INVALID_HANDLE};
    const HandleEntry entry = it->second;
    if (const FT_STATUS status = injected(call, entry.port); status != FT_OK)
        return {status};
    const auto slot = slots_.find(entry.port);
    // Being present is not enough. A handle opened at generation 2 is dead once a cycle has raised
    // it to 3, even when the same port is back on the bus.
    if (slot == slots_.end() || !slot->second.present || slot->second.generation != entry.generation)
        return {FT_IO_ERROR, entry.port, nullptr, true};
    // The slot pointer may be used only while the lock is held; an unplug on another thread erases
    // the slot.
    return {FT_OK, entry.port, &slot->second};
}

std::uint32_t EmulatedBus::takeReadLimit(PortId id, std::uint32_t n)
{
    for (auto it = readLimits_.begin(); it != readLimits_.end(); ++it) {
        if (!matches(it->port, id))
            continue;
        // Only the first matching limit applies. A limit of 10 turns a request for 100 into 10; a
        // limit above the request changes nothing but is still used up.
        n = std::min(n, it->maxBytes);
        if (--it->remaining <= 0)
            readLimits_.erase(it);
        break;
    }
    return n;
}

FT_STATUS EmulatedBus::listDeviceCount(std::uint32_t* count)
{
    std::lock_guard lock(mutex_);
    enter(DriverCall::ListDeviceCount);
    if (const FT_STATUS status = injected(DriverCall::ListDeviceCount, std::nullopt); status != FT_OK)
        return status;
    if (!count)
        return FT_INVALID_PARAMETER;
    *count = static_cast<std::uint32_t>(order_.size());
    return FT_OK;
}

FT_STATUS EmulatedBus::listLocationByIndex(int index, std::uint32_t* locationId)
{
    std::lock_guard lock(mutex_);
    enter(DriverCall::ListLocation);
    // An injected status wins even over a bad index. With no port at the index, only faults
    // without a port filter can match.
    if (const FT_STATUS status = injected(DriverCall::ListLocation, presentAt(index)); status != FT_OK)
        return status;
    if (!locationId)
        return FT_INVALID_PARAMETER;
    const auto id = presentAt(index);
    if (!id)
        return FT_DEVICE_NOT_FOUND;
    *locationId = slots_.at(*id).port->setup().locationId;
    return FT_OK;
}

FT_STATUS EmulatedBus::open(int index, FT_HANDLE* handle)
{
    std::lock_guard lock(mutex_);
    enter(DriverCall::Open);
    if (const FT_STATUS status = injected(DriverCall::Open, presentAt(index)); status != FT_OK)
        return status;
    if (!handle)
        return FT_INVALID_PARAMETER;
    // Looked up after enter, which may have changed the list of ports.
    const auto id = presentAt(index);
    if (!id)
        return FT_DEVICE_NOT_FOUND;
    Slot& slot = slots_.at(*id);
    // Open through this bus and held elsewhere give the same status, so a caller can't tell them
    // apart.
    if (slot.openHandle || slot.heldElsewhere)
        return FT_DEVICE_NOT_OPENED;
    const std::uintptr_t value = nextHandle_;
    nextHandle_ += kHandleStep;
    // The generation is stored with the handle so that target can notice a departure in between.
    handles_[value] = {*id, slot.generation};
    slot.openHandle = value;
    slot.port->open();
    *handle = reinterpret_cast<FT_HANDLE>(value);
    return FT_OK;
}

FT_STATUS EmulatedBus::close(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::Close, handle);
    // An injected fault leaves the handle open, because portGone is set only when the port itself
    // has left; the caller can then close again.
    if (t.status != FT_OK && !t.portGone)
        return t.status;
    // A handle whose port has gone is still released.
    handles_.erase(handleValue(handle));
    // There is no slot when the port has gone, so closing an old handle can't disturb a new
    // opening of a port that has come back.
    if (t.slot) {
        t.slot->openHandle.reset();
        t.slot->port->close();
    }
    return FT_OK;
}

FT_STATUS EmulatedBus::read(FT_HANDLE handle, void* buffer, std::uint32_t n, std::uint32_t* bytesRead)
{
    // The cost of the call is taken before the lock: a ticking thread may wait for a woken
    // sleeper, which may want the bus.
    platform::clock().tick(pollCost());
    // A unique_lock, because the wait below has to release it while sleeping.
    std::unique_lock lock(mutex_);
    if (bytesRead)
        *bytesRead = 0;
    Target t = target(DriverCall::Read, handle);
    if (t.status != FT_OK)
        return t.status;
    if (!bytesRead || (!buffer && n > 0))
        return FT_INVALID_PARAMETER;
    // The limit lowers what the read waits for, not just what it returns: limited to 10 bytes, a
    // read of 100 ends as soon as 10 are there.
    const std::uint32_t wanted = takeReadLimit(t.id, n);
    t.slot->port->hostPoll();
    std::size_t available = t.slot->port->visibleBytes();
    if (available < wanted) {
        const auto timeoutMs = t.slot->port->settings().readTimeoutMs;
        // A read timeout of 0 means none was set and selects the default wait.
        const duration timeout =
            timeoutMs ? duration(std::chrono::milliseconds(timeoutMs)) : duration(kUnsetReadTimeout);
        const auto deadline = platform::now() + timeout;
        const unsigned generation = t.slot->generation;
        while (available < wanted) {
            const auto remaining = deadline - platform::now();
            if (remaining <= duration::zero())
                break;
            // Other threads can use the bus during the sleep. The steps are at most 1 ms, so a 5
            // ms timeout looks again several times rather than only at its end.
            lock.unlock();
            platform::sleepFor(std::min<duration>(remaining, kReadWaitStep));
            lock.lock();
            // The port may have been unplugged or cycled while the lock was free, so the slot is
            // looked up again before it is touched; t.slot is used below only if the generation is
            // unchanged.
            const auto slot = slots_.find(t.id);
            if (slot == slots_.end() || !slot->second.present || slot->second.generation != generation)
                return FT_IO_ERROR;
            slot->second.port->hostPoll();
            available = slot->second.port->visibleBytes();
        }
    }
    // A timeout is not an error: the read returns FT_OK with what has arrived, possibly 0 bytes.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(wanted, available));
    t.slot->port->takeVisible(static_cast<std::uint8_t*>(buffer), count);
    t.slot->counters.bytesRead += count;
    *bytesRead = count;
    return FT_OK;
}

FT_STATUS EmulatedBus::write(FT_HANDLE handle, const void* buffer, std::uint32_t n, std::uint32_t* bytesWritten)
{
    std::lock_guard lock(mutex_);
    if (bytesWritten)
        *bytesWritten = 0;
    const Target t = target(DriverCall::Write, handle);
    if (t.status != FT_OK)
        return t.status;
    if (!bytesWritten || (!buffer && n > 0))
        return FT_INVALID_PARAMETER;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Every byte is handed to the port before the call returns, so there are no partial writes and
    // the count reported is n.
    for (std::uint32_t i = 0; i < n; ++i)
        t.slot->port->hostWrite(bytes[i]);
    t.slot->counters.bytesWritten += n;
    *bytesWritten = n;
    return FT_OK;
}

FT_STATUS EmulatedBus::resetDevice(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::ResetDevice, handle);
    // Only counted: the port's queued bytes and settings are left as they are.
    if (t.status == FT_OK)
        ++t.slot->counters.resets;
    return t.status;
}

FT_STATUS EmulatedBus::setBaudRate(FT_HANDLE handle, std::uint32_t baudRate)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::SetBaudRate, handle);
    if (t.status != FT_OK)
        return t.status;
    // Both limits are allowed values; a refused rate leaves the earlier setting in force.
    if (baudRate < kMinBaudRate || baudRate > kMaxBaudRate)
        return FT_INVALID_BAUD_RATE;
    t.slot->port->setBaudRate(baudRate);
    return FT_OK;
}

FT_STATUS EmulatedBus::setDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                              std::uint8_t parity)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::SetDataCharacteristics, handle);
    if (t.status != FT_OK)
        return t.status;
    constexpr std::uint8_t kBits7 = 7;
    constexpr std::uint8_t kStopBits2 = 2;
    // Accepts 7 or 8 data bits, 1 or 2 stop bits and parity codes 0 to 4; one bad value refuses
    // the whole call.
    if ((wordLength != FT_BITS_8 && wordLength != kBits7) || (stopBits != FT_STOP_BITS_1 && stopBits != kStopBits2) ||
        parity > kMaxParity)
        return FT_INVALID_PARAMETER;
    t.slot->port->setDataCharacteristics(wordLength, stopBits, parity);
    return FT_OK;
}

FT_STATUS EmulatedBus::setFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::SetFlowControl, handle);
    if (t.status != FT_OK)
        return t.status;
    if (mode != FT_FLOW_NONE && mode != FT_FLOW_DTR_DSR)
        return FT_INVALID_PARAMETER;
    t.slot->port->setFlowControl(mode, xon, xoff);
    return FT_OK;
}

FT_STATUS EmulatedBus::setDtr(FT_HANDLE handle, bool raised)
{
    std::lock_guard lock(mutex_);
    // Raising and lowering are separate driver functions, so each has its own count, faults and
    // triggers.
    const Target t = target(raised ? DriverCall::SetDtr : DriverCall::ClrDtr, handle);
    if (t.status == FT_OK)
        t.slot->port->setDtr(raised);
    return t.status;
}

FT_STATUS EmulatedBus::purge(FT_HANDLE handle, std::uint32_t mask)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::Purge, handle);
    if (t.status != FT_OK)
        return t.status;
    // An empty mask or an unknown bit is refused before anything is cleared. FT_PURGE_TX alone is
    // accepted and counted though it clears nothing.
    if (mask == 0 || (mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0)
        return FT_INVALID_PARAMETER;
    // Host bytes reach the peer as they are written, so only the receive side holds anything.
    if (mask & FT_PURGE_RX)
        t.slot->port->purge();
    ++t.slot->counters.purges;
    return FT_OK;
}

FT_STATUS EmulatedBus::setTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::SetTimeouts, handle);
    if (t.status == FT_OK)
        t.slot->port->setTimeouts(readMs, writeMs);
    return t.status;
}

FT_STATUS EmulatedBus::getQueueStatus(FT_HANDLE handle, std::uint32_t* bytesQueued)
{
    // Taken before the lock, for the reason given in read.
    platform::clock().tick(pollCost());
    std::lock_guard lock(mutex_);
    if (bytesQueued)
        *bytesQueued = 0;
    const Target t = target(DriverCall::GetQueueStatus, handle);
    if (t.status != FT_OK)
        return t.status;
    if (!bytesQueued)
        return FT_INVALID_PARAMETER;
    // Polled before counting, in the same order as read, so that both calls see the queue alike.
    t.slot->port->hostPoll();
    *bytesQueued = static_cast<std::uint32_t>(t.slot->port->visibleBytes());
    return FT_OK;
}

FT_STATUS EmulatedBus::setLatencyTimer(FT_HANDLE handle, std::uint8_t latencyMs)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::SetLatencyTimer, handle);
    if (t.status != FT_OK)
        return t.status;
    if (latencyMs == 0 || latencyMs > kMaxLatencyMs)
        return FT_INVALID_PARAMETER;
    t.slot->port->setLatency(latencyMs);
    return FT_OK;
}

FT_STATUS EmulatedBus::eeRead(FT_HANDLE handle, FT_PROGRAM_DATA* data)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::EeRead, handle);
    if (t.status != FT_OK)
        return t.status;
    // The caller fills in both signatures, a version no newer than the one known here and all four
    // text pointers beforehand.
    if (!data || data->Signature1 != FT_PROGRAM_DATA_SIGNATURE1 || data->Signature2 != FT_PROGRAM_DATA_SIGNATURE2 ||
        data->Version > FT_PROGRAM_DATA_VERSION || !data->Manufacturer || !data->ManufacturerId ||
        !data->Description || !data->SerialNumber)
        return FT_INVALID_PARAMETER;
    const PortSetup& setup = t.slot->port->setup();
    // Buffer sizes are not passed in, so each buffer must have its full FT_EE size. Plug checked
    // the texts against the same sizes, so none is cut short.
    copyText(setup.manufacturer, data->Manufacturer, FT_EE_MANUFACTURER_SIZE);
    copyText(setup.manufacturerId, data->ManufacturerId, FT_EE_MANUFACTURER_ID_SIZE);
    copyText(setup.description, data->Description, FT_EE_DESCRIPTION_SIZE);
    copyText(setup.serialNumber, data->SerialNumber, FT_EE_SERIAL_NUMBER_SIZE);
    return FT_OK;
}

FT_STATUS EmulatedBus::cyclePort(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    const Target t = target(DriverCall::CyclePort, handle);
    if (t.status != FT_OK)
        return t.status;
    // The handle that asked for the cycle is dead from here on but still has to be closed.
    leaveBus(t.id, *t.slot);
    // With an absence of 2 s, the first driver call made 2 s or more from now brings the port
    // back.
    t.slot->returnsAt = platform::now() + cycleAbsence_;
    ++t.slot->counters.cycles;
    return FT_OK;
}

}  // namespace kiv::ftdi::emu
