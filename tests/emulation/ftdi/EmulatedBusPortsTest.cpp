// Enumeration, handles, configuration and EEPROM of the emulated driver.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/emulation/ftdi/BusFixture.h"

namespace kiv::ftdi::emu::test {
namespace {

using EmulatedBusPortsTest = BusFixture;

// An index is only a position in the current list. Unplugging the port at index 1 moves location
// 0x13 from index 2 down to 1, so an index taken before an unplug may afterwards name another port
// or none.
TEST_F(EmulatedBusPortsTest, ListsCountAndLocationsAndShiftsIndicesOnUnplug)
{
    bus.plug(setup(0x11));
    const PortId middle = bus.plug(setup(0x12));
    bus.plug(setup(0x13));
    EXPECT_EQ(deviceCount(), 3u);

    std::uint32_t location = 0;
    ASSERT_EQ(locationAt(1, &location), FT_OK);
    EXPECT_EQ(location, 0x12u);

    ASSERT_TRUE(bus.unplug(middle));
    EXPECT_EQ(deviceCount(), 2u);
    ASSERT_EQ(locationAt(1, &location), FT_OK);
    EXPECT_EQ(location, 0x13u);
    EXPECT_EQ(locationAt(2, &location), FT_DEVICE_NOT_FOUND);
    // A null output pointer is refused even for a valid index, so the caller can tell a bad call
    // from a missing device, which the line before reports as FT_DEVICE_NOT_FOUND.
    EXPECT_EQ(locationAt(0, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_INVALID_PARAMETER);
    // The id belongs to the removed port alone. It does not pass to the port that moved into its
    // place, so a second unplug finds nothing.
    EXPECT_FALSE(bus.unplug(middle));
}

// Location is not a unique key: two ports with different serial numbers are both listed under
// 0x21, and code that looks a device up by location has to allow for that.
TEST_F(EmulatedBusPortsTest, TwoPortsMayReportOneLocation)
{
    bus.plug(setup(0x21, "mK4uC_000001"));
    bus.plug(setup(0x21, "mK4uC_000002"));
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    ASSERT_EQ(locationAt(0, &a), FT_OK);
    ASSERT_EQ(locationAt(1, &b), FT_OK);
    EXPECT_EQ(a, b);
}

// The two refusals mean different things. A port that exists but is already open gives
// FT_DEVICE_NOT_OPENED, while an index outside the list, here 1 or -1 with one port plugged, gives
// FT_DEVICE_NOT_FOUND.
TEST_F(EmulatedBusPortsTest, OpenGivesOneHandlePerPort)
{
    bus.plug(setup(0x11));
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    EXPECT_NE(h, nullptr);
    FT_HANDLE again = nullptr;
    EXPECT_EQ(FT_Open(0, &again), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_Open(1, &again), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(-1, &again), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(0, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Close(h), FT_OK);
    // The same port yields a new value on the second open, so a stale copy of the first handle
    // cannot be mistaken for the current one.
    FT_HANDLE reopened = openAt(0);
    EXPECT_NE(reopened, h) << "handle values are never reused";
}

TEST_F(EmulatedBusPortsTest, APortHeldOpenByAnotherProgramCannotBeOpenedUntilLetGo)
{
    bus.plug(setup(0x11));
    const PortId held = bus.plug(setup(0x12));
    // The hold is a lasting state of this one port, not a failure used up by the next open. It
    // ends when the call is repeated with false.
    ASSERT_TRUE(bus.holdOpenElsewhere(held));
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(1, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_Open(1, &h), FT_DEVICE_NOT_OPENED) << "held for as long as the other program runs";
    // Still listed, and the other ports open as before.
    std::uint32_t count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(FT_Close(openAt(0)), FT_OK);

    ASSERT_TRUE(bus.holdOpenElsewhere(held, false));
    EXPECT_EQ(FT_Close(openAt(1)), FT_OK);
    // No port was plugged under this id, so the bus reports that there was nothing to hold.
    EXPECT_FALSE(bus.holdOpenElsewhere(held + 100));
}

// Every function that takes a handle, called with `h`.
std::vector<std::pair<std::string, std::function<FT_STATUS(FT_HANDLE)>>> handleCalls()
{
    // These are static because the lambdas below capture nothing and run after this function has
    // returned, when ordinary locals would be gone. The calls share them and overwrite each
    // other's results, so only the returned status is of use.
    static std::uint8_t buffer[8];
    static std::uint32_t count;
    static char texts[4][64];
    // The name identifies a failing call in the test output and lets a test leave an entry out, as
    // the unplug test does with Close.
    return {
        {"Read", [](FT_HANDLE h) { return FT_Read(h, buffer, 1, &count); }},
        {"Write", [](FT_HANDLE h) { return FT_Write(h, buffer, 1, &count); }},
        {"ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }},
        {"SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 19200); }},
        {"SetDataCharacteristics",
         [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); }},
        {"SetFlowControl", [](FT_HANDLE h) { return FT_SetFlowControl(h, FT_FLOW_NONE, 0x11, 0x13); }},
        {"SetDtr", [](FT_HANDLE h) { return FT_SetDtr(h); }},
        {"ClrDtr", [](FT_HANDLE h) { return FT_ClrDtr(h); }},
        {"Purge", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }},
        {"SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 3000, 3000); }},
        {"GetQueueStatus", [](FT_HANDLE h) { return FT_GetQueueStatus(h, &count); }},
        {"SetLatencyTimer", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }},
        {"EE_Read",
         [](FT_HANDLE h) {
             // All four text pointers are set because a missing buffer is itself refused with
             // FT_INVALID_PARAMETER. With them in place, the handle is the only thing that can be
             // wrong with the call.
             FT_PROGRAM_DATA data;
             data.Manufacturer = texts[0];
             data.ManufacturerId = texts[1];
             data.Description = texts[2];
             data.SerialNumber = texts[3];
             return FT_EE_Read(h, &data);
         }},
        {"CyclePort", [](FT_HANDLE h) { return FT_CyclePort(h); }},
        {"Close", [](FT_HANDLE h) { return FT_Close(h); }},
    };
}

TEST_F(EmulatedBusPortsTest, NullMadeUpAndClosedHandlesAreRejected)
{
    bus.plug(setup(0x11));
    FT_HANDLE closed = openAt(0);
    ASSERT_EQ(FT_Close(closed), FT_OK);
    // FT_Open never returned this value, so the driver has to recognise its own handles by looking
    // them up, not by following them as pointers.
    const FT_HANDLE madeUp = reinterpret_cast<FT_HANDLE>(static_cast<std::uintptr_t>(0x1234));
    for (const auto& [name, call] : handleCalls()) {
        // Fifteen calls with three bad handles each make 45 refusals, and each must name the
        // handle as the reason and not some other argument.
        for (const FT_HANDLE h : {FT_HANDLE{nullptr}, madeUp, closed})
            EXPECT_EQ(call(h), FT_INVALID_HANDLE) << name << " with handle " << h;
    }
    // The first port plugged has id 1, although its index is 0. None of the refused calls may have
    // opened it.
    EXPECT_EQ(bus.status(1).open, false);
}

// Unplugging does not release the handle. It changes from working to FT_IO_ERROR, and the caller
// still owes one FT_Close, which succeeds; after that the value is unknown to the driver.
TEST_F(EmulatedBusPortsTest, HandleOfAnUnpluggedPortFailsUntilClosed)
{
    const PortId id = bus.plug(setup(0x11));
    FT_HANDLE h = openAt(0);
    bus.unplug(id);
    for (const auto& [name, call] : handleCalls()) {
        // Close is left out because it is the one call that still succeeds on such a handle, and
        // it would end it.
        if (name != "Close") {
            EXPECT_EQ(call(h), FT_IO_ERROR) << name;
        }
    }
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);
}

// The handle is bound to the port, not to the index it was opened with. The port moves from index
// 1 to 0 when the first one goes, and the byte still reaches its peer.
TEST_F(EmulatedBusPortsTest, HandleFollowsItsPortWhenIndicesShift)
{
    const PortId first = bus.plug(setup(0x11));
    bus.plug(setup(0x12, "mK4uCp_000002", "KIV18_x", &peer));
    FT_HANDLE h = openAt(1);
    bus.unplug(first);
    const std::uint8_t byte = 'z';
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(h, &byte, 1, &written), FT_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(peer.received, std::vector<std::uint8_t>{'z'});
}

TEST_F(EmulatedBusPortsTest, ConfigurationIsKeptPerPortAndToldToThePeer)
{
    const PortId id = bus.plug(setup(0x11, "mK4uCp_1", "KIV18_x", &peer));
    FT_HANDLE h = openAt(0);
    EXPECT_EQ(bus.status(id).settings.baudRate, PortSettings::kDefaultBaudRate);
    ASSERT_EQ(FT_ResetDevice(h), FT_OK);
    // The two timeouts differ so that swapping them on the way into the settings would show below.
    ASSERT_EQ(FT_SetTimeouts(h, 3000, 2500), FT_OK);
    ASSERT_EQ(FT_SetBaudRate(h, 2000000), FT_OK);
    ASSERT_EQ(FT_SetLatencyTimer(h, 10), FT_OK);
    ASSERT_EQ(FT_SetFlowControl(h, FT_FLOW_DTR_DSR, 0x11, 0x13), FT_OK);
    ASSERT_EQ(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
    ASSERT_EQ(FT_SetDtr(h), FT_OK);

    const PortStatus s = bus.status(id);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.resets, 1u);
    EXPECT_EQ(s.settings.readTimeoutMs, 3000u);
    EXPECT_EQ(s.settings.writeTimeoutMs, 2500u);
    EXPECT_EQ(s.settings.baudRate, 2000000u);
    EXPECT_EQ(s.settings.latencyMs, 10);
    EXPECT_EQ(s.settings.flowControl, FT_FLOW_DTR_DSR);
    // One start bit, eight data bits and one stop bit without parity make ten bits, the figure
    // from which the time of a character on the wire follows.
    EXPECT_EQ(s.settings.bitsPerCharacter(), 10u);
    EXPECT_TRUE(s.settings.dtr);
    EXPECT_TRUE(peer.lastDtr);
    EXPECT_EQ(peer.lastBaud, 2000000u);
    EXPECT_EQ(peer.link()->flowControl(), FT_FLOW_DTR_DSR);

    ASSERT_EQ(FT_ClrDtr(h), FT_OK);
    EXPECT_FALSE(peer.lastDtr);
    // DTR is raised again so that closing has a line to drop; the count then shows that closing
    // told the peer exactly once.
    ASSERT_EQ(FT_SetDtr(h), FT_OK);
    const int changesBeforeClose = peer.lineChanges;
    ASSERT_EQ(FT_Close(h), FT_OK);
    EXPECT_FALSE(peer.lastDtr) << "closing the port drops DTR";
    EXPECT_EQ(peer.lineChanges, changesBeforeClose + 1);
}

TEST_F(EmulatedBusPortsTest, OutOfRangeSettingsAreRejectedAndLeaveThePortAsItWas)
{
    const PortId id = bus.plug(setup(0x11));
    FT_HANDLE h = openAt(0);
    // This copy is compared after the whole run of refused calls, so a call that reported an error
    // but still stored its value would be noticed.
    const PortSettings before = bus.status(id).settings;
    const struct {
        const char* what;
        std::function<FT_STATUS()> call;
        // Each case breaks one argument and leaves the rest valid. The stop bits case passes the
        // plain number 1, which is not the value of FT_STOP_BITS_1. Purge 0 asks for nothing, and
        // purge 4 has neither the receive nor the transmit bit.
        FT_STATUS expected;
    } cases[] = {
        {"baud 0", [h] { return FT_SetBaudRate(h, 0); }, FT_INVALID_BAUD_RATE},
        {"baud too low", [h] { return FT_SetBaudRate(h, 100); }, FT_INVALID_BAUD_RATE},
        {"baud too high", [h] { return FT_SetBaudRate(h, 4000000); }, FT_INVALID_BAUD_RATE},
        {"latency 0", [h] { return FT_SetLatencyTimer(h, 0); }, FT_INVALID_PARAMETER},
        {"9 data bits", [h] { return FT_SetDataCharacteristics(h, 9, FT_STOP_BITS_1, FT_PARITY_NONE); },
         FT_INVALID_PARAMETER},
        {"stop bits 1", [h] { return FT_SetDataCharacteristics(h, FT_BITS_8, 1, FT_PARITY_NONE); },
         FT_INVALID_PARAMETER},
        {"parity 5", [h] { return FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, 5); },
         FT_INVALID_PARAMETER},
        {"flow 0x100", [h] { return FT_SetFlowControl(h, 0x0100, 0x11, 0x13); }, FT_INVALID_PARAMETER},
        {"purge 0", [h] { return FT_Purge(h, 0); }, FT_INVALID_PARAMETER},
        {"purge 4", [h] { return FT_Purge(h, 4); }, FT_INVALID_PARAMETER},
        {"queue status null", [h] { return FT_GetQueueStatus(h, nullptr); }, FT_INVALID_PARAMETER},
        {"read null count", [h] { std::uint8_t b; return FT_Read(h, &b, 1, nullptr); }, FT_INVALID_PARAMETER},
        {"write null buffer",
         [h] { std::uint32_t n; return FT_Write(h, nullptr, 1, &n); }, FT_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    const PortSettings after = bus.status(id).settings;
    EXPECT_EQ(after.baudRate, before.baudRate);
    EXPECT_EQ(after.latencyMs, before.latencyMs);
    EXPECT_EQ(after.wordLength, before.wordLength);
    EXPECT_EQ(after.flowControl, before.flowControl);
}

TEST_F(EmulatedBusPortsTest, EepromReadFillsTheCallerBuffers)
{
    PortSetup s = setup(0x11, "mK4uCp_654321", "KIV18_motiKIV");
    bus.plug(s);
    FT_HANDLE h = openAt(0);
    char manufacturer[FT_EE_MANUFACTURER_SIZE] = {};
    char manufacturerId[FT_EE_MANUFACTURER_ID_SIZE] = {};
    char description[FT_EE_DESCRIPTION_SIZE] = {};
    char serial[FT_EE_SERIAL_NUMBER_SIZE] = {};
    // The caller owns the text buffers, and the read writes through the pointers set here. A
    // freshly made structure already carries a signature the driver accepts.
    FT_PROGRAM_DATA data;
    data.Manufacturer = manufacturer;
    data.ManufacturerId = manufacturerId;
    data.Description = description;
    data.SerialNumber = serial;
    ASSERT_EQ(FT_EE_Read(h, &data), FT_OK);
    EXPECT_STREQ(serial, "mK4uCp_654321");
    EXPECT_STREQ(description, "KIV18_motiKIV");
    EXPECT_STREQ(manufacturer, "KIV Technologies Ltd");

    // Each copy spoils a single field and still points at the same buffers, so the refusal can
    // only come from that field.
    FT_PROGRAM_DATA wrongSignature = data;
    wrongSignature.Signature2 = 0;
    EXPECT_EQ(FT_EE_Read(h, &wrongSignature), FT_INVALID_PARAMETER);
    FT_PROGRAM_DATA noBuffer = data;
    noBuffer.SerialNumber = nullptr;
    EXPECT_EQ(FT_EE_Read(h, &noBuffer), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_EE_Read(h, nullptr), FT_INVALID_PARAMETER);
}

TEST_F(EmulatedBusPortsTest, EepromStringsThatCannotFitAreRefusedAtPlugging)
{
    // The serial number here has 17 characters, against 13 in the one read back above. The refusal
    // comes before the port joins the list, so the count stays at zero.
    EXPECT_THROW(bus.plug(setup(0x11, "mK4uCp_1234567890")), std::invalid_argument);
    EXPECT_THROW(bus.plug(setup(0x11, "mK4uCp_1", std::string(64, 'd'))), std::invalid_argument);
    EXPECT_EQ(bus.portCount(), 0u);
}

TEST_F(EmulatedBusPortsTest, CycledPortLeavesAndComesBackWithItsOwnLocation)
{
    bus.plug(setup(0x21, "mK4uC_000001"));
    PortSetup second = setup(0x21, "mK4uC_000002", "KIV16_x", &peer);
    // A different location on return makes it possible to tell the port that came back from its
    // old entry.
    second.locationAfterCycle = 0x22;
    const PortId id = bus.plug(second);
    bus.plug(setup(0x31, "mK4uC_000003"));
    bus.setCycleAbsence(std::chrono::milliseconds(1500));

    FT_HANDLE h = openAt(1);
    // The port leaves at once: it drops out of the list, its peer loses the link, and the open
    // handle behaves like that of an unplugged port and must still be closed.
    ASSERT_EQ(FT_CyclePort(h), FT_OK);
    EXPECT_EQ(deviceCount(), 2u);
    EXPECT_EQ(peer.link(), nullptr);
    std::uint32_t n = 0;
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
    EXPECT_EQ(FT_Close(h), FT_OK);

    // The absence is checked at its edge: after 1499 ms the port is still away, and one more
    // millisecond completes the 1500.
    clock.advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(deviceCount(), 2u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(deviceCount(), 3u);
    std::uint32_t location = 0;
    // The list is now 0x21, 0x31, 0x22. The port keeps its id and its peer through the cycle, but
    // neither its index nor its old handle.
    ASSERT_EQ(locationAt(2, &location), FT_OK);
    EXPECT_EQ(location, 0x22u) << "a port that comes back enumerates last";
    EXPECT_EQ(bus.status(id).cycles, 1u);
    EXPECT_NE(peer.link(), nullptr);
    FT_HANDLE again = openAt(2);
    EXPECT_EQ(FT_Close(again), FT_OK);
}

TEST_F(EmulatedBusPortsTest, UnplugWhileAwayForCycleRemovesThePortForGood)
{
    const PortId id = bus.plug(setup(0x11));
    FT_HANDLE h = openAt(0);
    ASSERT_EQ(FT_CyclePort(h), FT_OK);
    // A port that is away is not listed, yet its id is still known, so unplugging succeeds and
    // cancels the return that would otherwise fall within the next ten seconds.
    EXPECT_TRUE(bus.unplug(id));
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(deviceCount(), 0u);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

}  // namespace
}  // namespace kiv::ftdi::emu::test
