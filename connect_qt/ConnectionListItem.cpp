/*
 * Builds a row of the device list in its empty state and returns it to that state when its device
 * has gone.
 */
#include "connect_qt/ConnectionListItem.h"

namespace kiv {

ConnectionListItem::ConnectionListItem(int deviceType, int deviceIndex, const QString& serialNumber)
    : deviceType(deviceType),
      deviceIndex(deviceIndex),
      serialNumber(serialNumber),
      recordingInfoList(std::make_unique<RecordingInfoList>())
{
    // This replaces the type and serial number just given by 0 and the empty-slot text; of the
    // three arguments the device index alone lasts.
    reset();
}

ConnectionListItem::~ConnectionListItem() = default;

void ConnectionListItem::reset()
{
    deviceType = 0;
    serialNumber = kEmptySlotText;
    productionCode.clear();
    ftdiDescription.clear();
    stage0Connected = false;
    stage3Connected = false;
    stage4Connected = false;
    connectionComplete = false;
    firmware = 0;
    expectedFirmware = 0;
    deviceCode = 0;
    batteryValue = 0.0f;
    chargeCode = 0;
    batteryTestOK = true;
    accelAxesSameValue = false;
    invalidAccelValues = false;
    recordingInfoList->reset();
}

}  // namespace kiv
