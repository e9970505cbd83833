/*
 * Exercises finding, opening, writing, reading, copying and closing HID devices against a
 * simulated bus, so no hardware is needed. The fixture installs the bus as the backend, and a test
 * plugs in an echoing product, searches for it by a piece of its path and then does its I/O
 * through the device that the search filled in. An opening search also fills a global list with
 * separately opened copies. That list outlives a single test, which is why the handle counts
 * include it and the fixture empties it at the end.
 */
#include <gtest/gtest.h>

#include "platform/simulated/SimulatedHid.h"
#include "usb/HidDevice.h"
#include "usb/VendorId.h"

#include <cstring>

using platform::EchoHidDevice;
using platform::VirtualHidDescription;

namespace
{
constexpr std::uint16_t kProductId = 0x0009;
// Keeps the tests that wait for a timeout short.
constexpr std::uint32_t kShortMs = 20;

// The lengths include the report id byte: 65 leaves room for 64 bytes of output payload, and 10
// for a 9-byte reply.
VirtualHidDescription wiredProduct(std::uint16_t outputLength = 65, std::uint16_t release = 0x0123)
{
    VirtualHidDescription d;
    d.vendorId = kVarnokVendorId;
    d.productId = kProductId;
    d.releaseNumber = release;
    d.usagePage = 0xFF00;
    d.inputReportLength = 10;
    d.outputReportLength = outputLength;
    return d;
}

// Both ids are zero-padded to four lower-case hex digits, so product id 0x0009 gives "pid_0009".
const juce::String matchText = juce::String::formatted("vid_%04x&pid_%04x", kVarnokVendorId, kProductId);

/** A simulated bus in use for the test, and a clean list of open devices. */
struct HidDeviceTest : ::testing::Test
{
    // Declared before the backend scope, so it is destroyed after it and the installed backend
    // never refers to a dead bus.
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend use{ bus };
    std::shared_ptr<EchoHidDevice> product = std::make_shared<EchoHidDevice>(wiredProduct());

    // Runs before the members are destroyed, so the listed handles are closed while the bus still
    // exists and the next test starts with an empty list.
    ~HidDeviceTest() override
    {
        for (auto& d : openHidDevices())
            d.close();
        openHidDevices().clear();
    }
};
} // namespace

TEST_F(HidDeviceTest, ProbeFindsThePathWhateverItsCaseAndOpensNothing)
{
    HidDevice device;
    EXPECT_EQ(findHidDevice(matchText, device, false), 0);
    bus.plug(product);
    EXPECT_EQ(findHidDevice(matchText, device, false), 1);
    // The product id differs by one from the plugged product's, so the probe must find nothing.
    EXPECT_EQ(findHidDevice("vid_2a3c&pid_0008", device, false), 0);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.path.isEmpty());
    EXPECT_TRUE(openHidDevices().empty());
    EXPECT_EQ(product->openHandleCount(), 0);
}

TEST_F(HidDeviceTest, OpeningSearchTakesTheInterfaceWithItsFacts)
{
    const auto path = bus.plug(product);
    HidDevice device;
    EXPECT_EQ(findHidDevice(matchText, device, true), 1);
    ASSERT_TRUE(device.isOpen());
    EXPECT_EQ(device.path, juce::String(path));
    EXPECT_EQ(device.version, 0x0123);
    EXPECT_EQ(device.outputReportLength, 65u);
    ASSERT_EQ(openHidDevices().size(), 1u);
    EXPECT_EQ(openHidDevices()[0].path, device.path);
    EXPECT_NE(openHidDevices()[0].handle, device.handle) << "the list holds its own copy";
}

TEST_F(HidDeviceTest, OpeningSearchWhileHoldingTheInterfaceReturns2AndChangesNothing)
{
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    const auto handle = device.handle;
    // The result 2 tells a caller that it already holds a match, as opposed to 1 for one newly
    // opened.
    EXPECT_EQ(findHidDevice(matchText, device, true), 2);
    EXPECT_EQ(device.handle, handle);
    EXPECT_TRUE(device.handle->isOpen());
    ASSERT_EQ(openHidDevices().size(), 1u);  // a copy of the caller's device
    EXPECT_EQ(openHidDevices()[0].path, device.path);
    // One handle is the caller's and one the list's: the second search replaced the listed copy
    // and did not add to it.
    EXPECT_EQ(product->openHandleCount(), 2);
}

TEST_F(HidDeviceTest, OpeningSearchAfterTheInterfaceWentLeavesTheDeviceClosed)
{
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    bus.unplug(*product);
    // The search finds that the held interface has gone and closes the caller's device itself.
    EXPECT_EQ(findHidDevice(matchText, device, true), 0);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.path.isEmpty());
    EXPECT_EQ(device.version, 0x0123) << "closing keeps what was read";
    EXPECT_TRUE(openHidDevices().empty());
}

TEST_F(HidDeviceTest, WithTwoMatchesTheFirstThatOpensBecomesTheDevice)
{
    auto second = std::make_shared<EchoHidDevice>(wiredProduct(65, 0x0200));
    bus.plug(product);
    const auto secondPath = bus.plug(second);

    struct Case
    {
        const char* name;
        int firstRefusal;
        std::uint16_t expectedVersion;
        std::size_t listed;
    };
    // A match that refuses to open is neither chosen nor listed: with EBUSY on the first, the
    // version read is 0x0200 and the list holds one entry.
    const Case cases[] = {
        { "both open: the first in enumeration order", 0, 0x0123, 2 },
        { "the first refuses: the second", EBUSY, 0x0200, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        product->refuseOpens(c.firstRefusal);
        HidDevice device;
        EXPECT_EQ(findHidDevice(matchText, device, true), 1);
        EXPECT_EQ(device.version, c.expectedVersion);
        EXPECT_EQ(openHidDevices().size(), c.listed);
        // Closes only the caller's handle; the copy in the list stays open, which the count after
        // the loop relies on.
        device.close();
    }
    EXPECT_EQ(second->openHandleCount(), 1) << "still listed until the next opening search";

    second->refuseOpens(EACCES);
    product->refuseOpens(EACCES);
    HidDevice device;
    EXPECT_EQ(findHidDevice(matchText, device, true), 0) << "matches that cannot be opened do not count";
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(second->openHandleCount(), 0) << "the opening search closed the earlier list";
    EXPECT_NE(findHidDevice(matchText, device, false), 0) << "a probe does not open, so it finds them";
    juce::ignoreUnused(secondPath);
}

TEST_F(HidDeviceTest, Result2IsNotLoweredByAnotherMatchInEitherOrder)
{
    auto second = std::make_shared<EchoHidDevice>(wiredProduct(65, 0x0200));
    bus.plug(product);
    bus.plug(second);
    for (const bool holdFirst : { true, false })
    {
        SCOPED_TRACE(holdFirst ? "holding the first" : "holding the second");
        // Refusing the first product makes the search settle on the second, so the held device
        // comes later in enumeration order in that round.
        product->refuseOpens(holdFirst ? 0 : EBUSY);
        HidDevice device;
        ASSERT_EQ(findHidDevice(matchText, device, true), 1);
        product->refuseOpens(0);
        const auto held = device.path;
        // The other match can now be opened as well, yet the result stays 2 whether it is met
        // before or after the held one.
        EXPECT_EQ(findHidDevice(matchText, device, true), 2);
        EXPECT_EQ(device.path, held);
        EXPECT_EQ(openHidDevices().size(), 2u) << "the other match is opened and listed too";
    }
}

TEST_F(HidDeviceTest, WriteSendsTheWholeOutputReportOrNothing)
{
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    const std::uint8_t payload[64] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };

    ASSERT_TRUE(writeReport(device, 2, payload, 9));
    ASSERT_EQ(product->received().size(), 1u);
    // The report is padded with zeros to its full length: one id byte, 9 payload bytes and 55
    // zeros make 65.
    std::vector<std::uint8_t> expected(65, 0);
    expected[0] = 2;
    std::memcpy(expected.data() + 1, payload, 9);
    EXPECT_EQ(product->received()[0], expected);

    // 64 payload bytes plus the id fill the 65-byte report exactly; 65 would need 66 and are
    // refused before anything reaches the product.
    EXPECT_TRUE(writeReport(device, 3, payload, 64)) << "a payload that just fits";
    EXPECT_FALSE(writeReport(device, 3, payload, 65)) << "one byte too long";
    EXPECT_FALSE(writeReport(device, 3, nullptr, 1));
    EXPECT_EQ(product->received().size(), 2u);

    HidDevice unread = device;
    // With no known report length even an empty payload is refused, and the received count stays
    // at 2.
    unread.outputReportLength = 0;
    EXPECT_FALSE(writeReport(unread, 0, payload, 0));
    EXPECT_EQ(product->received().size(), 2u);
}

TEST_F(HidDeviceTest, WriteThatNeverCompletesFailsAtTheLimit)
{
    // Takes each output report but never completes it, so the write can end only through its time
    // limit.
    class Stalling final : public platform::VirtualHidDevice
    {
    public:
        Stalling() : VirtualHidDevice(wiredProduct()) {}
        WriteOutcome onOutputReport(const std::uint8_t*, std::size_t) override { return WriteOutcome::stall; }
    };
    bus.plug(std::make_shared<Stalling>());
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    const std::uint8_t payload[] = { 'V' };
    EXPECT_FALSE(writeReport(device, 0, payload, 1, kShortMs));
    EXPECT_TRUE(device.isOpen()) << "a failed write leaves the device open";
}

TEST_F(HidDeviceTest, ReadHandsBackTheNineBytesBehindTheReportId)
{
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    // Nine bytes fill the input report behind its id, so the echo must come back complete and
    // without the id byte in front.
    const std::uint8_t command[] = { 'V', 1, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE(writeReport(device, 0, command, sizeof command));
    std::uint8_t reply[9] = {};
    ASSERT_TRUE(readReport(device, reply, kShortMs));
    EXPECT_EQ(0, std::memcmp(reply, command, 9));
}

TEST_F(HidDeviceTest, ReadThatTimesOutLeavesTheReplyAndLosesNoLaterReport)
{
    product->setAnswering(false);
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    // The 0xAA fill shows whether a failed read touches the caller's buffer.
    std::uint8_t reply[9] = { 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA };
    EXPECT_FALSE(readReport(device, reply, kShortMs));
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_TRUE(device.isOpen());

    // The cancelled read must not swallow the report that arrives after it.
    const std::uint8_t late[10] = { 0, 'K' };
    // The report is id 0, 'K' and eight zeros, so a zero in reply[1] proves that the old 0xAA was
    // overwritten by the whole report.
    product->pushInputReport(late, sizeof late);
    ASSERT_TRUE(readReport(device, reply, kShortMs));
    EXPECT_EQ(reply[0], 'K');
    EXPECT_EQ(reply[1], 0);
}

TEST_F(HidDeviceTest, CopiesOwnTheirHandles)
{
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);

    HidDevice copy(device);
    EXPECT_EQ(copy.path, device.path);
    EXPECT_EQ(copy.outputReportLength, device.outputReportLength);
    // The copy opens a handle of its own, so either side can be closed without cutting off the
    // other.
    EXPECT_NE(copy.handle, device.handle);
    device.close();
    const std::uint8_t payload[] = { 1 };
    EXPECT_TRUE(writeReport(copy, 0, payload, 1)) << "closing the source leaves the copy open";

    // Assignment closes its target first, so without a check for self-assignment the device would
    // lose its own handle here.
    const HidDevice& same = copy;
    copy = same;  // self-assignment keeps it open
    EXPECT_TRUE(copy.isOpen());

    HidDevice other;
    ASSERT_EQ(findHidDevice(matchText, other, true), 1);
    // Counted relative to this point because the copy and the list hold handles too; the
    // assignment must release exactly the target's one.
    const int before = product->openHandleCount();
    other = device;  // a closed source: the target is closed first and stays closed
    EXPECT_FALSE(other.isOpen());
    EXPECT_TRUE(other.path.isEmpty());
    EXPECT_EQ(product->openHandleCount(), before - 1);
}

TEST_F(HidDeviceTest, CloseRegisteredDeviceClosesOnlyTheListedCopy)
{
    bus.plug(product);
    HidDevice device;
    ASSERT_EQ(findHidDevice(matchText, device, true), 1);
    ASSERT_EQ(product->openHandleCount(), 2);

    // A device that was never opened matches no list entry, so the call must leave the list as it
    // is.
    HidDevice stranger;
    closeRegisteredDevice(stranger);
    EXPECT_EQ(openHidDevices().size(), 1u);

    closeRegisteredDevice(device);
    EXPECT_TRUE(openHidDevices().empty());
    // The count falls from 2 to 1: the listed handle is gone and the caller's remains.
    EXPECT_EQ(product->openHandleCount(), 1);
    EXPECT_TRUE(device.isOpen()) << "the caller closes its own device";
}
