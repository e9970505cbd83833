// The transport on the real HID backend, against radio modules emulated in
// sysfs, udev and /dev: detection through udev, the indexed string through a
// control request on the USB node, reports through the hidraw node, and a
// mail to the module and its answer back to a handler.
#include "rtx/hid/HidTestSupport.h"

#include "platform/linux/EmulatedHid.h"
#include "rtx/hid/HidNot.h"
#include "sim/VirtualRadioHidInterface.h"
#include "sim/VirtualRadioModule.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace hidtest;

namespace
{
// Runs before main: everything below needs the emulation preloaded.
const bool preloaded = (emulated::ensureEmulationPreloaded(), true);

constexpr std::uint8_t kInputId = 1;
constexpr std::uint8_t kOutputId = 2;

emulated::UsbHidDescription radioModule(std::uint16_t productId = 0x0A01, const char* serial = "SKY0001")
{
    emulated::UsbHidDescription d;
    d.vendorId = 0x2A3C;
    d.productId = productId;
    d.bcdDevice = 0x0116;
    d.manufacturer = "Varnok";
    d.product = "Skylet Radio";
    d.serial = serial;
    d.reportDescriptor = emulated::vendorDescriptor(0xFF58, kInputId, 63, kOutputId, 63);
    d.strings[82] = u"RTX EAI";
    return d;
}

emulated::UsbHidDescription otherInterface()
{
    auto d = radioModule(0x0B00);
    d.reportDescriptor = emulated::vendorDescriptor(0xFF00, 0, 8, 0, 8);
    d.strings.clear();
    return d;
}

void sendMail(const std::vector<std::uint8_t>& mail)
{
    std::uint8_t* payload = GfMailAlloc(2, 1, static_cast<std::uint16_t>(mail.size()));
    std::memcpy(payload, mail.data(), mail.size());
    GfMailSend(payload);
}

class EmulatedTransportTest : public HooksTest
{
protected:
    emulated::Testbed bed;
    // The device's side of the framing, used as a codec: it parses what the
    // host wrote and frames the module's answers.
    sim::VirtualRadioHidInterface codec{ [] {
        sim::VirtualRadioHidInterface::Options o;
        o.inputReportId = kInputId;
        o.outputReportId = kOutputId;
        return o;
    }() };
};
} // namespace

TEST_F(EmulatedTransportTest, OnlyTheRadioUsagePageFromTheDescriptorIsReported)
{
    ASSERT_TRUE(preloaded);
    bed.add(otherInterface());
    auto& radio = bed.add(radioModule());
    startFramework();
    ASSERT_TRUE(waitForDevice());
    EXPECT_EQ(std::string(WinHidDevicePath(&GfWinHidDriver.common)), radio.hidrawNode);
    EXPECT_TRUE(traced("WinHid: Varnok Skylet Radio [0x2A3C0A01] [SKY0001]"));
    EXPECT_GE(radio.descriptorRequests.load(), 2) << "string 82 came through the USB node";
    char list[256];
    EXPECT_EQ(WinHidDeviceList(&GfWinHidDriver.common, list, sizeof list), 1u);
}

TEST_F(EmulatedTransportTest, AnUnpluggedModuleIsLetGoAndAPluggedOneTaken)
{
    auto& first = bed.add(radioModule());
    startFramework();
    ASSERT_TRUE(waitForDevice());

    // The emulation announces a new hidraw device before its node exists; a
    // watcher that looked at once would find nothing to open. Keep the
    // watcher busy meanwhile: with the event ring full (as when the message
    // thread lags behind), the removal below holds it until there is room.
    // (The end of the first enumeration may still be in the ring: the last
    // of these may have to wait, so they come from a thread of their own.)
    std::atomic<int> filled{ 0 };
    std::thread filler([&] {
        for (std::uint16_t i = 0; i < WINHID_EVENT_RING_SIZE; ++i)
        {
            const HidNotInfo info = { i, 0x0BAD, 0, 0 };
            WinHidDetectorCallback(DEVICE_EVENT_OPEN_FAILED, nullptr, &info);
            ++filled;
        }
    });
    while (filled.load() < static_cast<int>(WINHID_EVENT_RING_SIZE) - 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last one is in, or waits
    bed.remove(first);
    auto& second = bed.add(radioModule(0x0A01, "SKY0002"), true);

    const bool taken = EventHost::pumpUntil([&] {
        return std::string(WinHidDevicePath(&GfWinHidDriver.common)) == second.hidrawNode && GfState() == GF_STATE_RUNNING;
    });
    if (!taken)
        GfShutdown();  // lets a filler that still waits go
    filler.join();
    ASSERT_TRUE(taken) << ::testing::PrintToString(traceLines()) << ::testing::PrintToString(debugLines());
    EXPECT_EQ(traceStartingWith("HID device error").size(), WINHID_EVENT_RING_SIZE);
    EXPECT_EQ(tracedCount("GfWinHidDriver device absent."), 1u) << "the first one was let go";
    EXPECT_TRUE(traced("WinHid: Varnok Skylet Radio [0x2A3C0A01] [SKY0002]"));
    char list[256];
    EXPECT_EQ(WinHidDeviceList(&GfWinHidDriver.common, list, sizeof list), 1u);

    bed.remove(second);
    ASSERT_TRUE(waitForNoDevice());
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
}

TEST_F(EmulatedTransportTest, ReportsGoThroughTheNodeBothWays)
{
    auto& radio = bed.add(radioModule());
    startFramework();
    ASSERT_TRUE(waitForDevice());

    std::uint8_t* payload = GfMailAlloc(2, 1, 3);
    const std::uint8_t sequence = GfMailHeaderOf(payload)->frame[3];
    payload[0] = 0x0C;
    payload[1] = 0x4F;
    payload[2] = 0x99;
    GfMailSend(payload);
    std::vector<std::uint8_t> expected = { kOutputId, 0x10, 0x00, 0x06, sequence, 0x00, 0x01, 0x0C, 0x4F, 0x99 };
    expected.resize(64, 0xEE);
    EXPECT_EQ(bed.readWritten(radio, 64), expected);

    const std::vector<std::uint8_t> mail = { 0x0C, 0x4F, 0x01, 0x02, 0x03 };
    for (const auto& report : codec.reportsFor(codec.frameFor(1, mail.data(), mail.size())))
        bed.sendReport(radio, report);
    ASSERT_TRUE(EventHost::pumpUntil([] { return !receivedMails().empty(); }));
    EXPECT_EQ(receivedMails().at(0).mail, mail);
}

TEST_F(EmulatedTransportTest, AMailTravelsToTheModuleAndItsAnswerReachesAHandler)
{
    auto& radio = bed.add(radioModule());
    startFramework();
    ASSERT_TRUE(waitForDevice());

    sim::VirtualRadioModule module({});
    module.setSender([&](std::uint8_t task, const std::uint8_t* mail, std::size_t length) {
        for (const auto& report : codec.reportsFor(codec.frameFor(task, mail, length)))
            bed.sendReport(radio, report);
    });
    codec.setMailHandler([&](std::uint8_t, const std::uint8_t* mail, std::size_t length) {
        module.receiveFromHost(mail, length);
        module.run();
    });

    sendMail({ 0x10, 0x4F, 0x01 });  // the 16-bit terminal number feature
    const auto written = bed.readWritten(radio, 64);
    ASSERT_EQ(written.size(), 64u);
    codec.onOutputReport(written.data(), written.size());
    EXPECT_TRUE(codec.errors().empty()) << codec.errors().front();
    EXPECT_TRUE(module.terminalIdFeatureSet());

    ASSERT_TRUE(EventHost::pumpUntil([] { return !receivedMails().empty(); }));
    EXPECT_EQ(receivedMails().at(0).primitive, kAnswerPrimitive);
    EXPECT_EQ(receivedMails().at(0).mail.at(2), 0x00) << "the module confirms the feature";
    EXPECT_TRUE(module.errors().empty());
}
