#pragma once
// One row of the device list: a dock slot (filled or empty) or a logger outside a dock, with
// what the connection stages and jobs last learnt about its device.

#include <QString>
#include <memory>

#include "connect_qt/RecordingInfoList.h"

namespace kiv {

class ConnectionListItem {
public:
    static constexpr unsigned kNotInDock = 99;
    static constexpr const char* kEmptySlotText = "Slot Empty";

    ConnectionListItem(int deviceType, int deviceIndex, const QString& serialNumber);
    virtual ~ConnectionListItem();
    ConnectionListItem(const ConnectionListItem&) = delete;
    ConnectionListItem& operator=(const ConnectionListItem&) = delete;

    // Back to an empty row. Where the row sits (dock, slot, device index, USB location) and
    // the port-level stage flags stay.
    void reset();

    int deviceType = 0;
    int deviceIndex;
    QString productionCode;
    QString ftdiDescription;
    QString serialNumber;
    quint32 usbLocationId = 0;
    quint32 firmware = 0;
    quint32 expectedFirmware = 0;
    quint32 deviceCode = 0;
    QString dockIdentifier;
    QString dockColourCode;
    unsigned dockSlotIndex = kNotInDock;
    bool stage0Connected = false;
    bool stage1Connected = false;
    bool stage2Connected = false;
    bool stage3Connected = false;
    bool stage4Connected = false;
    bool connectionComplete = false;
    float batteryValue = 0.0f;
    quint32 chargeCode = 0;
    bool batteryTestOK = true;
    bool accelAxesSameValue = false;
    bool invalidAccelValues = false;
    std::unique_ptr<RecordingInfoList> recordingInfoList;
};

}  // namespace kiv
