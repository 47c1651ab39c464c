#pragma once
// The attached loggers of one family. The list owns its devices, decides which device
// and recording-information classes a new port of the family gets, and carries the
// family's steps of the later connection stages.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "connect/DataSources/AttachedDevice.h"
#include "core/parse/KivDeviceType.h"

namespace kiv {

class ConnectionManager;
class ConnectionStage0;
class RecordingInfo;

class AttachedDeviceList {
public:
    explicit AttachedDeviceList(KivDeviceType listType);
    virtual ~AttachedDeviceList();
    AttachedDeviceList(const AttachedDeviceList&) = delete;
    AttachedDeviceList& operator=(const AttachedDeviceList&) = delete;

    // Closes every held port and clears the connection flags; the devices stay.
    virtual void closeAll();
    // Stage 4 and stage 8 reads of the recording information (filled by the family lists).
    virtual void readRecordingInformationFromDevices(bool& cancelRequested);
    virtual void readRecordingInformationFromDevicesSecondPass(bool& cancelRequested);
    // Puts every device whose current recording is due into download mode.
    virtual void setupNextRecordingsForDownload();
    // Tells an empty memory from one waiting for a programmed start, from each device's
    // programmed start offset.
    void updateMemoryEmptyFlags();
    // A new device of the family, with the family's recording information and header values.
    virtual std::unique_ptr<AttachedDevice> createDevice() = 0;

    // Stage 0: keeps the devices whose port is enumerated again, deletes the others.
    void matchEnumeratedDevices(ConnectionStage0& stage);
    // Stage 0: a new device for every unclaimed port of the list's family.
    void detectNewDevices(ConnectionStage0& stage);
    // Deletes every device.
    void removeAll();

    KivDeviceType getListType() const { return listType; }
    void setManager(ConnectionManager* owner) { manager = owner; }
    std::size_t size() const { return devices.size(); }
    bool empty() const { return devices.empty(); }
    AttachedDevice& operator[](std::size_t index) { return *devices[index]; }
    const AttachedDevice& operator[](std::size_t index) const { return *devices[index]; }

protected:
    // The header values a family writes into its new devices.
    struct FamilyHeader {
        int deviceType;
        int deviceCode;
        std::optional<int> payloadBytesPerSector;
    };
    // The header of the family's main model in the table of logger models.
    static FamilyHeader familyHeader(KivDeviceType family);

    template <class Device, class Info>
    static std::unique_ptr<AttachedDevice> makeDevice(const FamilyHeader& family)
    {
        auto device = std::make_unique<Device>();
        device->setRecordingInfo(std::make_unique<Info>());
        applyFamilyHeader(*device, family);
        return device;
    }

    // The generic families' recording-information sequence. A change of the attached
    // devices during it ends in cancelRequested.
    void readRecordingInformationFromDevices(bool& cancelRequested, bool markTimeouts, bool readBadStops);
    // Stage 4 and stage 8 of the generic families.
    void readRecordingInformationFirstPassGeneric(bool& cancelRequested);
    void readRecordingInformationSecondPassGeneric(bool& cancelRequested);
    // Families with a magnetometer read its offsets in the sequence.
    virtual bool readsMagOffsets() const { return false; }

    KivDeviceType listType;
    std::vector<std::unique_ptr<AttachedDevice>> devices;
    ConnectionManager* manager = nullptr;

private:
    // The sequence's commands; returns the devices that left a recording-information
    // command unanswered.
    std::vector<const AttachedDevice*> runRecordingInformationCommands(bool markTimeouts, bool readBadStops);
    static void applyFamilyHeader(AttachedDevice& device, const FamilyHeader& family);
    // Gives each device's recording the description it was made with, where the program knows
    // it from before a set-up that did not end.
    void describeAsMade();

    // Devices that left a recording-information command of the last sequence unanswered.
    std::vector<const AttachedDevice*> unansweredRecordingInfo_;
};

}  // namespace kiv
