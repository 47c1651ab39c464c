// Faults at a driver call the road makes: a logger pulled out, the road cancelled by its user, or
// a logger pulled out while stage 0 reads the ports and another (or the same one) plugged in. The
// swap is there to prove that stage 0 and stage 1 make sure each port holds the logger they listed
// under it (tools/guards/stage0-identity.patch takes that rule out); the others, that a logger
// that goes, or a road that stops, at any call is left as it was or has its recording whole in a
// file of its own.

#include <array>
#include <optional>
#include <sstream>

#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

constexpr unsigned kDockSlots = 8;
constexpr unsigned kRootPorts = 4;
// The driver calls by which stage 0 reads the ports.
constexpr std::array<ftdi::emu::DriverCall, 5> kStage0Calls{
    ftdi::emu::DriverCall::ListDeviceCount, ftdi::emu::DriverCall::ListLocation, ftdi::emu::DriverCall::Open,
    ftdi::emu::DriverCall::EeRead, ftdi::emu::DriverCall::Close};

// The driver function of a call, as the driver names it.
const char* driverCallName(ftdi::emu::DriverCall call)
{
    static constexpr const char* names[ftdi::emu::kDriverCallCount] = {
        "FT_ListDevices (count)", "FT_ListDevices (location)", "FT_Open", "FT_Close", "FT_Read", "FT_Write",
        "FT_ResetDevice", "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_SetDtr",
        "FT_ClrDtr", "FT_Purge", "FT_SetTimeouts", "FT_GetQueueStatus", "FT_SetLatencyTimer", "FT_EE_Read",
        "FT_CyclePort"};
    return names[static_cast<std::size_t>(call)];
}

// One of the driver calls the clean road made, any function it called: the nth call of it.
struct RoadCall {
    ftdi::emu::DriverCall call;
    int nth;
};

std::optional<RoadCall> drawRoadCall(FaultDrawer& d)
{
    std::vector<std::size_t> calls;
    for (std::size_t call = 0; call < d.twin.calls.size(); ++call)
        if (d.twin.calls[call] > 0)
            calls.push_back(call);
    if (calls.empty())
        return std::nullopt;
    const std::size_t call = calls[d.draws.below(calls.size())];
    return RoadCall{static_cast<ftdi::emu::DriverCall>(call),
                    static_cast<int>(d.draws.between(1, static_cast<std::int64_t>(d.twin.calls[call])))};
}

std::string roadCallText(const FaultDrawer& d, const RoadCall& at)
{
    return std::string(driverCallName(at.call)) + " number " + std::to_string(at.nth) + " (of " +
        std::to_string(d.twin.calls[static_cast<std::size_t>(at.call)]) + " on the clean road)";
}

}  // namespace

// A road has one unplug at the most, and one cancel.
bool drawUnplug(FaultDrawer& d, DrawnFault& fault)
{
    const std::optional<RoadCall> at = d.result.faults.unplug ? std::nullopt : drawRoadCall(d);
    if (!at)
        return false;
    d.result.faults.unplug = Unplug{at->call, at->nth, fault.logger};
    fault.text = "unplugged at " + roadCallText(d, *at);
    return true;
}

bool drawCancel(FaultDrawer& d, DrawnFault& fault)
{
    const std::optional<RoadCall> at = d.result.faults.cancel ? std::nullopt : drawRoadCall(d);
    if (!at)
        return false;
    d.result.faults.cancel = Cancel{at->call, at->nth};
    fault.text = "the road cancelled at " + roadCallText(d, *at);
    return true;
}

// A logger pulled out while stage 0 reads the ports, and another (or the same one) plugged
// in: at the same driver call, so that the count of ports stays the same, or a few calls
// later; into the port it left or another.
bool drawSwap(FaultDrawer& d, DrawnFault& fault)
{
    if (d.result.faults.swap)
        return false;
    std::vector<ftdi::emu::DriverCall> calls;
    for (const ftdi::emu::DriverCall call : kStage0Calls)
        if (d.twin.stage0Calls[static_cast<std::size_t>(call)] > 0)
            calls.push_back(call);
    if (calls.empty())
        return false;
    Swap s;
    s.out = fault.logger;
    s.outCall = calls[d.draws.below(calls.size())];
    const std::uint64_t inStage0 = d.twin.stage0Calls[static_cast<std::size_t>(s.outCall)];
    s.outNth = static_cast<int>(d.draws.between(1, static_cast<std::int64_t>(inStage0)));
    s.again = d.draws.chance(0.35);
    s.inCall = s.outCall;
    switch (d.draws.weighted({50, 30, 20})) {
    case 0: s.inNth = s.outNth; break;
    case 1: s.inNth = s.outNth + 1; break;
    default: s.inNth = s.outNth + static_cast<int>(d.draws.between(2, 4)); break;
    }
    const auto loggers = static_cast<unsigned>(d.road.loggers.size());
    const bool samePort = d.draws.chance(0.5);
    if (d.road.dock())
        s.inPort = samePort || loggers >= kDockSlots ? static_cast<unsigned>(s.out + 1)
                                                     : static_cast<unsigned>(d.draws.between(loggers + 1, kDockSlots));
    else
        s.inPort = samePort ? 1u : static_cast<unsigned>(d.draws.between(2, kRootPorts));
    std::ostringstream text;
    text << "pulled out at " << driverCallName(s.outCall) << " number " << s.outNth << " of stage 0, and ";
    if (s.again) {
        text << "plugged in again";
    } else {
        d.result.faults.spare = drawSpareLogger(d.draws, d.road.loggers.size());
        text << serialOf(*d.result.faults.spare) << " (" << describe(*d.result.faults.spare) << ") plugged in";
    }
    text << " at number " << s.inNth << ", into " << (d.road.dock() ? "slot " : "port ") << s.inPort;
    d.result.faults.swap = s;
    fault.text = text.str();
    return true;
}

}  // namespace kiv::tools::sim::faults
