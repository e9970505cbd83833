/*
 * Runs the system's HID backend against emulated devices and checks both ends of each exchange.
 * The program is re-executed with the preload during static initialization; after that each test
 * gets a fresh testbed from the fixture, adds devices derived from radioModule() and reaches them
 * through the backend. A handle is the program's side of a node, while the testbed acts as the
 * device. The monitor tests gather callbacks in a MonitorLog, wait on its count and stop the
 * monitor before they check the list.
 */
#include <gtest/gtest.h>

#include "EmulatedHid.h"
#include "platform/Hid.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform;

namespace
{
// Runs before main: everything below needs the emulation preloaded.
const bool preloaded = (emulated::ensureEmulationPreloaded(), true);

// Also the lower bound for the measured wait, so a read that gives up early is noticed.
constexpr std::uint32_t kShortMs = 20;

// The common starting point: tests change a copy where they need another product, no serial or no
// report ids.
emulated::UsbHidDescription radioModule()
{
    emulated::UsbHidDescription d;
    d.vendorId = 0x2A3C;
    d.productId = 0x00AB;
    d.bcdDevice = 0x0116;
    // The second escape ends by itself, because the "r" after it is not a hex digit.
    d.manufacturer = "V\xC3\xA1rnok";  // UTF-8 in sysfs
    d.product = "Skylet Dongle";
    d.serial = "SN0042";
    // 63 data bytes each way, 64 with the report id in front.
    d.reportDescriptor = emulated::vendorDescriptor(0xFF58, 5, 63, 6, 63);
    // This text is not in sysfs, so it can be had only by asking the USB node.
    d.strings[82] = u"RTX EAI v2";
    return d;
}

// A new testbed per test restarts the numbering, which is why tests can expect /dev/hidraw0 for
// their first device. Handles are locals of the test body and so are gone before the testbed is.
struct LinuxHidTest : ::testing::Test
{
    emulated::Testbed bed;
    HidBackend& backend = systemHidBackend();

    HidHandlePtr open(const emulated::UsbHid& device, HidShare share = HidShare::shared)
    {
        // Starts at -1 so that the check for 0 proves the backend wrote a result. A failed check
        // does not stop the test, so callers test the handle for null.
        int error = -1;
        auto handle = backend.open(device.hidrawNode, share, &error);
        EXPECT_EQ(error, 0) << device.hidrawNode;
        return handle;
    }
};

// Stores events in order of arrival, guarded by a lock because they can come while the test thread
// waits. Its callback captures this, so a log has to be declared before the monitor that uses it
// and thus outlive it.
struct MonitorLog
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<HidMonitorEvent, HidInterfaceInfo>> events;

    HidMonitorCallback callback()
    {
        return [this](HidMonitorEvent e, const HidInterfaceInfo* info) {
            std::lock_guard<std::mutex> l(lock);
            // The interface is copied, since the pointer need not outlast the call. Events without
            // one get an empty entry, which keeps positions and counts in step with the calls.
            events.emplace_back(e, info != nullptr ? *info : HidInterfaceInfo{});
            changed.notify_all();
        };
    }
    bool waitForCount(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> l(lock);
        // Tests for at least n, so events that came before the call count and extra ones do no
        // harm. Returns false when the limit passes first.
        return changed.wait_for(l, limit, [&] { return events.size() >= n; });
    }
    /** Waits for the nth event, announcing again while it does not come (see
        Testbed::announce); a repeated announcement must not be reported
        twice, which the callers check by counting. */
    bool waitForAnnounced(std::size_t n, emulated::Testbed& bed, emulated::UsbHid& device, const char* action)
    {
        // Up to three waits of two seconds, each miss followed by a new announcement, then a last
        // wait of five: about 11 seconds before it reports failure.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (waitForCount(n, std::chrono::seconds(2)))
                return true;
            bed.announce(device, action);
        }
        return waitForCount(n);
    }
};
} // namespace

TEST_F(LinuxHidTest, EnumerationDescribesEachInterfaceFromItsUsbParent)
{
    ASSERT_TRUE(preloaded);
    bed.add(radioModule());
    auto wired = radioModule();
    wired.productId = 0x0009;
    wired.bcdDevice = 0x01A0;
    // Ids such as 2A3C and 01A0 contain letters, so reading them does depend on accepting both
    // cases.
    wired.upperCaseHex = true;
    wired.reportDescriptor = emulated::vendorDescriptor(0xFF00, 0, 9, 0, 64);
    bed.add(wired);

    const auto present = backend.enumerate();
    ASSERT_EQ(present.size(), 2u);
    EXPECT_EQ(present[0].path, "/dev/hidraw0");
    EXPECT_EQ(present[0].vendorId, 0x2A3C);
    EXPECT_EQ(present[0].productId, 0x00AB);
    EXPECT_EQ(present[0].releaseNumber, 0x0116);
    EXPECT_EQ(present[0].usagePage, 0xFF58);
    // Lower-cased first, so the check does not depend on the case the backend uses in identities.
    EXPECT_NE(toLowerAscii(present[0].identity).find("vid_2a3c&pid_00ab"), std::string::npos);
    EXPECT_EQ(present[1].path, "/dev/hidraw1");
    EXPECT_EQ(present[1].usagePage, 0xFF00);
    EXPECT_EQ(present[1].releaseNumber, 0x01A0);
    EXPECT_NE(toLowerAscii(present[1].identity).find(hidMatchText(0x2A3C, 0x0009)), std::string::npos);
    // Both devices share a vendor, so this shows that the identity comes from the interface's own
    // parent and not from its neighbour.
    EXPECT_EQ(toLowerAscii(present[1].identity).find(hidMatchText(0x2A3C, 0x00AB)), std::string::npos);
}

TEST_F(LinuxHidTest, AnOpenHandleTellsTheDevicesFacts)
{
    auto& device = bed.add(radioModule());
    auto handle = open(device);
    ASSERT_NE(handle, nullptr);

    HidCapabilities caps;
    ASSERT_EQ(handle->getCapabilities(caps), 0);
    EXPECT_EQ(caps.usagePage, 0xFF58);
    // The lengths include the id byte: 63 + 1 = 64.
    EXPECT_EQ(caps.inputReportLength, 64);
    EXPECT_EQ(caps.outputReportLength, 64);
    EXPECT_EQ(caps.inputReportId, 5);
    EXPECT_EQ(caps.outputReportId, 6);

    HidAttributes attributes;
    ASSERT_EQ(handle->getAttributes(attributes), 0);
    EXPECT_EQ(attributes.vendorId, 0x2A3C);
    EXPECT_EQ(attributes.productId, 0x00AB);
    EXPECT_EQ(attributes.versionNumber, 0x0116);

    std::u16string text;
    ASSERT_EQ(handle->getManufacturerString(text), 0);
    // The two UTF-8 bytes C3 A1 from sysfs have to arrive as the single unit U+00E1.
    EXPECT_EQ(text, u"V\u00E1rnok");
    ASSERT_EQ(handle->getProductString(text), 0);
    EXPECT_EQ(text, u"Skylet Dongle");
    ASSERT_EQ(handle->getSerialNumberString(text), 0);
    EXPECT_EQ(text, u"SN0042");
}

TEST_F(LinuxHidTest, IndexedStringsComeFromTheUsbDeviceNode)
{
    auto noSerial = radioModule();
    // Without a serial the sysfs attribute is missing, which the last part expects to be reported
    // as ENOENT.
    noSerial.serial.clear();
    auto& device = bed.add(noSerial);
    auto handle = open(device);
    ASSERT_NE(handle, nullptr);

    std::u16string text;
    ASSERT_EQ(handle->getIndexedString(82, text), 0);
    EXPECT_EQ(text, u"RTX EAI v2");
    EXPECT_GE(device.descriptorRequests.load(), 2) << "the language list, then the string";
    // A marker value: the two failing calls below must leave the caller's text as it was.
    text = u"untouched";
    // Index 81 is not in the description, so the emulated device stalls with EPIPE, and the
    // backend is expected to turn that into ENOENT.
    EXPECT_EQ(handle->getIndexedString(81, text), ENOENT);
    EXPECT_EQ(handle->getSerialNumberString(text), ENOENT);
    EXPECT_EQ(text, u"untouched");
}

TEST_F(LinuxHidTest, AReportWrittenReachesTheDeviceAndItsReplyIsRead)
{
    auto& device = bed.add(radioModule());
    auto handle = open(device);
    ASSERT_NE(handle, nullptr);

    // The filler is not zero, so padding or a cut in the written report would show in the
    // comparison.
    std::vector<std::uint8_t> out(64, 0xEE);
    out[0] = 6;
    out[1] = 0x10;
    const auto w = handle->writeReport(out.data(), out.size(), 1000);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.bytes, 64u);
    EXPECT_EQ(bed.readWritten(device, 64), out);

    std::vector<std::uint8_t> reply(64, 0);
    reply[0] = 5;
    reply[1] = 0x10;
    // A mark in the last byte shows that the report arrives to its end.
    reply[63] = 0x7F;
    bed.sendReport(device, reply);
    std::vector<std::uint8_t> in(64, 0);
    const auto r = handle->readReport(in.data(), in.size(), 1000);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bytes, 64u);
    EXPECT_EQ(in, reply);
}

TEST_F(LinuxHidTest, ReadEndsByLimitStopOrClose)
{
    auto& device = bed.add(radioModule());
    auto handle = open(device);
    ASSERT_NE(handle, nullptr);
    std::uint8_t in[64];

    // Taken before the call, so the measured time cannot be shorter than the wait itself.
    const auto start = std::chrono::steady_clock::now();
    auto r = handle->readReport(in, sizeof in, kShortMs);
    EXPECT_EQ(r.status, HidIoStatus::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortMs));

    Event stop(Event::Reset::manual, true);
    Event* stops[] = { &stop };
    // Nothing sets the event later and the wait has no limit, so the read can end only because
    // stop is signalled from the start. The index is its position in stops.
    r = handle->readReport(in, sizeof in, kWaitForever, stops, 1);
    EXPECT_EQ(r.status, HidIoStatus::stopped);
    EXPECT_EQ(r.stopIndex, 0);

    // Closes the handle from another thread while the read has neither a limit nor a stop event;
    // the short pause lets the read begin first.
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        handle->close();
    });
    r = handle->readReport(in, sizeof in, kWaitForever);
    // Joined before the handle is used again, since the thread refers to it.
    closer.join();
    EXPECT_EQ(r.error, EBADF);
    HidAttributes a;
    EXPECT_EQ(handle->getAttributes(a), EBADF);

    // Nothing was taken from the node meanwhile: a later report is still read whole.
    auto again = open(device);
    std::vector<std::uint8_t> reply(64, 0x11);
    bed.sendReport(device, reply);
    r = again->readReport(in, sizeof in, 1000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.bytes, 64u);
}

TEST_F(LinuxHidTest, ExclusiveOpensKeepOthersOutWhileAnyDuplicateLives)
{
    auto& device = bed.add(radioModule());
    int error = 0;
    EXPECT_EQ(backend.open("/dev/hidraw99", HidShare::shared, &error), nullptr);
    EXPECT_EQ(error, ENOENT);

    // Sharing is refused in both directions: an open shared handle blocks an exclusive open here,
    // and an exclusive one blocks a shared open further down.
    auto shared = open(device);
    EXPECT_EQ(backend.open(device.hidrawNode, HidShare::exclusive, &error), nullptr);
    EXPECT_EQ(error, EBUSY);
    shared->close();

    auto exclusive = open(device, HidShare::exclusive);
    ASSERT_NE(exclusive, nullptr);
    auto copy = exclusive->duplicate();
    ASSERT_NE(copy, nullptr);
    exclusive->close();
    EXPECT_EQ(backend.open(device.hidrawNode, HidShare::shared, &error), nullptr);
    EXPECT_EQ(error, EBUSY) << "the duplicate still holds the interface";
    copy->close();
    // With both the original and the duplicate closed, the interface is free again. The handle
    // opened here is released at the end of the statement.
    EXPECT_NE(backend.open(device.hidrawNode, HidShare::shared, &error), nullptr);
}

TEST_F(LinuxHidTest, MonitorSeesPresentInterfacesThenHotPlug)
{
    // Added without an announcement, so its arrival has to come from the monitor's first listing.
    bed.add(radioModule());
    MonitorLog log;
    auto monitor = backend.startMonitor(log.callback());
    ASSERT_NE(monitor, nullptr);
    // Two events: the arrival of the present device and the end of the initial listing.
    ASSERT_TRUE(log.waitForCount(2));

    auto later = radioModule();
    later.productId = 0x0042;
    auto& plugged = bed.add(later, true);
    ASSERT_TRUE(log.waitForAnnounced(3, bed, plugged, "add"));
    // Only announced at first, because waitForAnnounced may have to repeat the event and that
    // needs the device still in sysfs. The actual removal follows without another event.
    bed.announce(plugged, "remove");
    ASSERT_TRUE(log.waitForAnnounced(4, bed, plugged, "remove"));
    bed.remove(plugged, false);
    // Late copies of a repeated announcement would show up now.
    log.waitForCount(5, std::chrono::milliseconds(100));
    monitor.reset();

    std::lock_guard<std::mutex> l(log.lock);
    // The exact count is what catches a repeated announcement being reported twice.
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0].first, HidMonitorEvent::arrived);
    EXPECT_EQ(log.events[0].second.path, "/dev/hidraw0");
    EXPECT_EQ(log.events[1].first, HidMonitorEvent::initialEnumerationDone);
    EXPECT_EQ(log.events[2].first, HidMonitorEvent::arrived);
    EXPECT_EQ(log.events[2].second.path, plugged.hidrawNode);
    EXPECT_EQ(log.events[2].second.productId, 0x0042);
    EXPECT_EQ(log.events[2].second.usagePage, 0xFF58);
    EXPECT_EQ(log.events[3].first, HidMonitorEvent::removed);
    EXPECT_EQ(log.events[3].second.path, plugged.hidrawNode);
    EXPECT_EQ(log.events[3].second.productId, 0x0042) << "a removal carries what was known at arrival";
}

TEST_F(LinuxHidTest, AnInterfaceListedBeforeUdevFinishedIsAnnouncedAgainOnceItHas)
{
    // The emulation's nodes have no udev record: like a module plugged in
    // just as the program starts, listed before its access rights are set.
    auto& early = bed.add(radioModule());
    MonitorLog log;
    auto monitor = backend.startMonitor(log.callback());
    ASSERT_NE(monitor, nullptr);
    // The arrival from the listing, then the end of the listing.
    ASSERT_TRUE(log.waitForCount(2));

    // udev's own announcement once it is done: its users get another chance.
    ASSERT_TRUE(log.waitForAnnounced(4, bed, early, "add"));
    // Settled now: a later announcement of the same node is no news.
    bed.announce(early, "add");
    // Expected to time out; its result is ignored because the exact count below decides.
    log.waitForCount(5, std::chrono::milliseconds(300));
    monitor.reset();

    std::lock_guard<std::mutex> l(log.lock);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0].first, HidMonitorEvent::arrived);
    EXPECT_EQ(log.events[1].first, HidMonitorEvent::initialEnumerationDone);
    // The second chance takes the form of a removal followed by a new arrival for the same path,
    // which brings the count from 2 to 4.
    EXPECT_EQ(log.events[2].first, HidMonitorEvent::removed);
    EXPECT_EQ(log.events[2].second.path, early.hidrawNode);
    EXPECT_EQ(log.events[3].first, HidMonitorEvent::arrived);
    EXPECT_EQ(log.events[3].second.path, early.hidrawNode);
    EXPECT_EQ(log.events[3].second.usagePage, 0xFF58);
}

TEST_F(LinuxHidTest, ReportsOfADeviceWithoutReportIdsGetTheIdByte0InFront)
{
    auto wired = radioModule();
    wired.reportDescriptor = emulated::vendorDescriptor(0xFF00, 0, 9, 0, 64);  // no report ids
    auto& device = bed.add(wired);
    auto handle = open(device);
    ASSERT_NE(handle, nullptr);

    // hidraw hands over such reports without an id byte: 9 bytes here.
    const std::vector<std::uint8_t> data = { 'V', 1, 2, 3, 4, 5, 6, 7, 8 };
    bed.sendReport(device, data);
    // One byte more than the device sends, for the id put in front: 1 + 9 = 10.
    std::uint8_t in[10] = {};
    auto r = handle->readReport(in, sizeof in, 1000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.bytes, 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(in, in + 10), (std::vector<std::uint8_t>{ 0, 'V', 1, 2, 3, 4, 5, 6, 7, 8 }));

    // Writes carry the id byte 0 in both cases, and it goes out as given.
    const std::uint8_t out[] = { 0, 'R' };
    // Two bytes are written although the descriptor declares 64, and exactly those two must come
    // out, neither padded nor stripped of the 0.
    ASSERT_TRUE(handle->writeReport(out, sizeof out, 1000).ok());
    EXPECT_EQ(bed.readWritten(device, 2), (std::vector<std::uint8_t>{ 0, 'R' }));
}
