#pragma once
// Owner of every logger the program currently knows about: one device list per family in
// eight fixed slots, the connection stage job bodies, and the identifiers of the motiDOCKs
// found. Job bodies run on the job thread, one at a time; the lists change only in stage 0
// and in disconnectAll, so the GUI thread reads them without a lock between those.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connect/DataSources/AttachedDeviceList.h"
#include "connect/DataSources/KnownRecordings.h"

namespace kiv {

class ConnectionManager {
public:
    class InvalidDeviceIndex : public std::runtime_error {
    public:
        InvalidDeviceIndex() : std::runtime_error("Invalid device index") {}
    };

    enum ListSlot : int {
        SLOT_MICRO = 0,
        SLOT_MK4 = 1,
        SLOT_MK4PLUS = 2,
        SLOT_ROQ = 3,
        SLOT_LAPTAC = 4,
        SLOT_MK3_A = 5,
        SLOT_MK3_B = 6,
        SLOT_UNKNOWN = 7,
    };
    static constexpr int kNumSlots = 8;
    // The Unknown list (the last slot) is held and counted but never visited.
    static constexpr int kNumVisitedSlots = 7;

    ConnectionManager();
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    void forEachDevice(const std::function<void(AttachedDevice&)>& visit);
    void forEachDeviceWithIndex(const std::function<void(int, unsigned, AttachedDevice&)>& visit);
    void forEachDeviceOfType(int slot, const std::function<void(AttachedDevice&)>& visit);
    void forEachList(const std::function<void(AttachedDeviceList&)>& visit);

    AttachedDevice& getDevice(int slot, unsigned index);
    AttachedDeviceList& getList(int slot) { return *lists.at(static_cast<std::size_t>(slot)); }
    // Devices held in all eight lists, the Unknown list included.
    int getNumDevices() const;
    int getNumDevicesOfType(int slot) const;

    const std::vector<std::string>& getMotiDockIdentifiers() const { return motiDockIdentifiers; }
    void setMotiDockIdentifiers(std::vector<std::string> identifiers);

    bool isCancelRequested() const { return cancelRequested; }

    // Job bodies, run on the job thread.
    void connectAllStage0_Attached();
    void connectAllStage1_FTDI();
    void connectAllStage2_KIV();
    void connectAllStage3_KIVDeviceInfo();
    void connectAllStage4_RecordingInfo();
    void connectAllStage5_FTDI();
    void connectAllStage6_KIV();
    void connectAllStage7_KIVDeviceInfo();
    void connectAllStage8_RecordingInfo();
    void batteryTest();

    // Says goodbye to every logger, closes its port and deletes every device.
    void disconnectAll();

    // Whether the attached FTDI devices changed while a stage ran (their number, unless it only
    // grew beside held devices still in place, the port at a held device's index, or the logger
    // behind a held device's handle). The stages, the recording-information reads and the battery
    // test store into it by pointer.
    bool cancelRequested = false;
    // A battery test of this connection was cut short by a changed set of devices, and the
    // connection is made again: the test after it is for the loggers that one left.
    bool batteryTestCutShort = false;

    // How each logger's recording was described before the program last set the logger up.
    KnownRecordings& knownRecordings() { return knownRecordings_; }

private:
    std::array<std::unique_ptr<AttachedDeviceList>, kNumSlots> lists;
    std::vector<std::string> motiDockIdentifiers;
    KnownRecordings knownRecordings_;
};

}  // namespace kiv
