#pragma once
// An opened hub of the EmulatedUsbTree. Its requests fail once the hub has been removed.

#include "emulation/usb/EmulatedUsbTree.h"
#include "platform/usb/UsbHub.h"

namespace kiv::usb {

class EmulatedUsbHub final : public UsbHub {
public:
    EmulatedUsbHub(const EmulatedUsbTree& tree, EmulatedUsbTree::HubId id) : tree_(tree), id_(id) {}

    std::optional<unsigned> portCount() override { return tree_.portCount(id_); }
    std::optional<UsbPortConnection> connection(unsigned port) override { return tree_.connection(id_, port); }
    std::optional<std::vector<std::uint8_t>> stringDescriptor(unsigned port, std::uint8_t index,
                                                              std::uint16_t) override
    {
        return tree_.stringDescriptor(id_, port, index);
    }
    unsigned depth() override { return tree_.depth(id_); }

private:
    const EmulatedUsbTree& tree_;
    EmulatedUsbTree::HubId id_;
};

}  // namespace kiv::usb
