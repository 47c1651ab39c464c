#include "connect/DataSources/Connection/ConnectionStage0.h"

#include <chrono>
#include <map>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/Connection/UsbHubLocator.h"
#include "platform/clock/Clock.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
using namespace std::chrono_literals;

constexpr auto kAttemptPause = 100ms;
// A re-cycled port needs this long to come back before and after its handle is closed.
constexpr auto kRecycleSettle = 3000ms;
constexpr auto kRecycleAfterClose = 500ms;

constexpr int kNumDockedSlots = 3;  // Micro, MK4 and MK4Plus devices get dock slots.

std::uint32_t countFtdiDevices()
{
    std::uint32_t count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
        return 0;
    return count;
}

bool readIdentity(int index, std::string& serialNumber, std::string& description)
{
    FT_HANDLE handle = nullptr;
    if (FT_Open(index, &handle) != FT_OK)
        return false;
    const bool read = readEepromTexts(handle, serialNumber, description);
    FT_Close(handle);
    return read;
}
}  // namespace

ConnectionStage0::ConnectionStage0(ConnectionManager* manager) : manager(manager) {}

void ConnectionStage0::connectAll()
{
    manager->forEachList([](AttachedDeviceList& list) { list.closeAll(); });

    bool enumerated = false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        ftdiDevices.clear();
        claimed.clear();
        enumerated = enumerateFtdiDevices();
        if (enumerated)
            break;
        if (attempt + 1 < kMaxAttempts)
            platform::sleepFor(kAttemptPause);
    }
    if (enumerated) {
        for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot) {
            manager->getList(slot).matchEnumeratedDevices(*this);
            manager->getList(slot).detectNewDevices(*this);
        }
        determineMotiDockSlotIndex();
    }
    writeToLogNumDevicesOfType();
}

bool ConnectionStage0::enumerateFtdiDevices()
{
    const std::uint32_t firstCount = countFtdiDevices();
    // A port that comes or goes while the ports are read moves every port after it to another
    // index: the ports read before then are no list of what is attached, and one of them might
    // be held under the index of a neighbour's port. The attempt is made again.
    const auto countChanged = [firstCount] {
        if (countFtdiDevices() == firstCount)
            return false;
        KIVLOG(INFO) << "Number of devices changed while the ports were listed";
        return true;
    };
    std::map<std::uint32_t, int> locationCounts;
    for (std::uint32_t index = 0; index < firstCount; ++index) {
        if (countChanged())
            return false;
        FtdiConnectedDevice entry;
        entry.ftdiIndex = static_cast<std::int32_t>(index);
        if (!readPort(entry.ftdiIndex, entry))
            return false;
        try {
            entry.parseProductionCodeFormat();
        } catch (const FtdiConnectedDevice::InvalidFtdiInfo&) {
            return false;
        }
        ++locationCounts[entry.locationId];
        ftdiDevices.push_back(std::move(entry));
        claimed.push_back(false);
    }
    // The last port may have gone, or another come, while it was read.
    if (countChanged())
        return false;
    if (!portsStayedPut())
        return false;

    std::vector<std::uint32_t> sharedLocations;
    for (const auto& [location, count] : locationCounts) {
        if (count > 1)
            sharedLocations.push_back(location);
    }
    if (!sharedLocations.empty()) {
        recyclePortsOfSharedLocations(sharedLocations);
        return false;
    }
    return !hasSharedSerials();
}

bool ConnectionStage0::readPort(int index, FtdiConnectedDevice& entry)
{
    return readPortLocation(index, entry.locationId)
        && readIdentity(index, entry.ftdiSerialNumber, entry.ftdiDescription);
}

bool ConnectionStage0::portsStayedPut() const
{
    // One logger pulled out and another plugged in at the same moment leave the count as it
    // was, while the ports behind the indices read before are others: a port read earlier in
    // the attempt must still be where it was read.
    for (const FtdiConnectedDevice& entry : ftdiDevices) {
        std::uint32_t location = 0;
        if (readPortLocation(entry.ftdiIndex, location) && location == entry.locationId)
            continue;
        KIVLOG(INFO) << "Port " << entry.ftdiIndex << " changed while the ports were listed";
        return false;
    }
    return true;
}

void ConnectionStage0::recyclePortsOfSharedLocations(const std::vector<std::uint32_t>& sharedLocations)
{
    for (std::uint32_t location : sharedLocations) {
        for (const FtdiConnectedDevice& entry : ftdiDevices) {
            if (entry.locationId != location)
                continue;
            FT_HANDLE handle = nullptr;
            if (FT_Open(entry.ftdiIndex, &handle) != FT_OK)
                continue;
            if (FT_CyclePort(handle) != FT_OK) {
                FT_Close(handle);
                continue;
            }
            platform::sleepFor(kRecycleSettle);
            FT_Close(handle);
            platform::sleepFor(kRecycleAfterClose);
        }
    }
}

bool ConnectionStage0::hasSharedSerials() const
{
    // Two ports with one two-part serial text cannot both be matched to devices; two with
    // the same older-format text can (they are matched by port).
    for (std::size_t a = 0; a < ftdiDevices.size(); ++a) {
        for (std::size_t b = 0; b < ftdiDevices.size(); ++b) {
            if (a != b && ftdiDevices[a].ftdiSerialNumber == ftdiDevices[b].ftdiSerialNumber
                && !ftdiDevices[b].derivedSerial.empty())
                return true;
        }
    }
    return false;
}

void ConnectionStage0::determineMotiDockSlotIndex()
{
    constexpr const char* kSeparatorLine = "-----------------Usb locations----------------------";
    KIVLOG(INFO) << kSeparatorLine;
    UsbHubLocator locator;
    locator.enumerateUsbHubLocations(*manager);
    manager->setMotiDockIdentifiers(locator.getSortedDockIdentifiers());
    if (!locator.hasDocks()) {
        KIVLOG(INFO) << kSeparatorLine;
        return;
    }
    for (int slot = 0; slot < kNumDockedSlots; ++slot) {
        const std::size_t count = manager->getList(slot).size();
        for (unsigned index = 0; index < count; ++index) {
            try {
                AttachedDevice& device = manager->getDevice(slot, index);
                locator.assignSlot(device);
                KIVLOG(INFO) << device.motiDockIdentifier << ": (" << device.motiDockSlotIndex << ") "
                             << device.getSerialNumber() << " (" << device.locationId << ")";
            } catch (const ConnectionManager::InvalidDeviceIndex&) {
                continue;
            }
        }
    }
    KIVLOG(INFO) << kSeparatorLine;
}

void ConnectionStage0::writeToLogNumDevicesOfType()
{
    const auto count = [this](int slot) { return manager->getNumDevicesOfType(slot); };
    KIVLOG(INFO) << "Stage0: (3s: " << count(ConnectionManager::SLOT_MICRO)
                 << ") (4s: " << count(ConnectionManager::SLOT_MK4)
                 << ") (4ps: " << count(ConnectionManager::SLOT_MK4PLUS)
                 << ") (L: " << count(ConnectionManager::SLOT_LAPTAC)
                 << ") (R: " << count(ConnectionManager::SLOT_ROQ)
                 << ") (K: " << count(ConnectionManager::SLOT_MK3_A)
                 << ") (k: " << count(ConnectionManager::SLOT_MK3_B)
                 << ") (U: " << count(ConnectionManager::SLOT_UNKNOWN) << ")";
}

}  // namespace kiv
