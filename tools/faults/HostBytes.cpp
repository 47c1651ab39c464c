// Bytes the program writes to a logger, lost or garbled on their way: anywhere, or among the last
// it writes (the set-up). They are there to prove that the host takes a set-up as made only where
// the logger shows that it holds it, whatever became of the bytes that sent it (tools/guards/
// set-up-check.patch takes that rule out).

#include <algorithm>
#include <set>
#include <sstream>

#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// The commits of a set-up whose loss nothing the logger holds after could tell: it held no
// recording, the program read no set-up history of it, and it already held the very start
// it was sent.
std::set<std::uint32_t> untoldCommits(const LoggerOutcome& clean)
{
    constexpr std::size_t kStartHeldBytes = 7;
    const bool startAlreadyHeld = std::equal(clean.before.startBlock.begin(),
                                             clean.before.startBlock.begin() + kStartHeldBytes,
                                             clean.after.startBlock.begin());
    if (clean.before.holdsRecording || clean.requests['H'] != 0 || !startAlreadyHeld)
        return {};
    return {clean.commits.begin(), clean.commits.end()};
}

}  // namespace

bool drawHost(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    const std::uint32_t written = d.cleanOf(fault.logger).hostBytes;
    if (written == 0 || !f.hostBytes.empty())
        return false;
    const std::size_t count = 1 + d.draws.weighted({60, 25, 15});
    const std::set<std::uint32_t> untold = untoldCommits(d.cleanOf(fault.logger));
    std::ostringstream text;
    std::set<std::uint32_t> taken;
    for (std::size_t n = 0; n < count; ++n) {
        const bool late = d.draws.chance(0.5);
        const std::int64_t from = late ? std::max<std::int64_t>(1, std::int64_t{written} - 60) : 1;
        const auto at = static_cast<std::uint32_t>(d.draws.between(from, written));
        const std::uint8_t flip = d.draws.chance(0.3) ? std::uint8_t{0} : d.drawMask();
        if (untold.contains(at) || !taken.insert(at).second)
            continue;
        f.hostBytes.push_back({at, flip, true});
        text << (n ? "; " : "") << "byte " << at << " of " << written << " written to it "
             << (flip ? "garbled (^" + hex(flip) + ")" : std::string("lost"));
    }
    if (taken.empty())
        return false;
    fault.from = *taken.begin();
    fault.text = text.str();
    return true;
}

}  // namespace kiv::tools::sim::faults
