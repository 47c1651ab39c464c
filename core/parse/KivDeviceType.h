#pragma once
// Family code of a device list and of an enumerated FTDI port. There is no code 5: the
// two mK3 lists share code 6, so lists are always addressed by slot, never by this code.

namespace kiv {

enum KivDeviceType : int {
    KIV_DEVICE_MICRO = 0,
    KIV_DEVICE_MK4 = 1,
    KIV_DEVICE_MK4PLUS = 2,
    KIV_DEVICE_ROQ = 3,
    KIV_DEVICE_LAPTAC = 4,
    KIV_DEVICE_MK3 = 6,
    KIV_DEVICE_UNKNOWN = 7,
};

}  // namespace kiv
