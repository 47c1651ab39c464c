/*
 * Installs an emulated clock, serial bus and hub tree behind global setters for as long as the
 * object lives, and makes the loggers that answer on the bus's ports.
 */
#include "emulation/EmulatedMachine.h"

#include "platform/clock/Clock.h"
#include "platform/ftdi/FtdiBackend.h"
#include "platform/usb/UsbHubAccess.h"

namespace kiv::emulation {

EmulatedMachine::EmulatedMachine(std::optional<std::chrono::milliseconds> virtualIdleGrace)
{
    if (virtualIdleGrace) {
        clock_.emplace(*virtualIdleGrace);
        platform::setClock(&*clock_);
    }
    ftdi::setBackend(&bus_);
    usb::setHubAccess(&tree_);
}

EmulatedMachine::~EmulatedMachine()
{
    // The setters were given plain pointers to members, so they are cleared here, before those
    // members are destroyed.
    usb::setHubAccess(nullptr);
    ftdi::setBackend(nullptr);
    if (clock_)
        platform::setClock(nullptr);
}

emulator::LoggerEmulator& EmulatedMachine::addLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
{
    // Each logger has its own heap allocation, so the returned reference and a port's peer pointer
    // stay good when the vector grows.
    loggers_.push_back(emulator::LoggerEmulator::create(family, serialLow));
    return *loggers_.back();
}

ftdi::emu::PortSetup EmulatedMachine::portOf(emulator::LoggerEmulator& logger, std::uint32_t locationId)
{
    ftdi::emu::PortSetup setup;
    setup.locationId = locationId;
    setup.description = logger.eepromDescription();
    setup.serialNumber = logger.eepromSerial();
    setup.peer = &logger;
    return setup;
}

ftdi::emu::PortId EmulatedMachine::plugLogger(emulator::LoggerFamily family, std::uint16_t serialLow,
                                              std::uint32_t locationId)
{
    return bus_.plug(portOf(addLogger(family, serialLow), locationId));
}

}  // namespace kiv::emulation
