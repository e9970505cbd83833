// The Windows HID backend against USB HID devices emulated on Linux and seen
// through Wine's HID bus: SetupAPI enumeration, hid.dll facts, overlapped
// report I/O, and arrival and removal through the watcher's window. The
// cases need the emulated bus (varnok-wine-hidbus) and skip without it.
#include <gtest/gtest.h>

#include "../WindowsTestSupport.h"
#include "platform/Hid.h"
#include "platform/windows/WindowsHid.h"

#include <dbt.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

using namespace platform;

namespace
{
constexpr std::uint16_t kVendor = 0x2A3C;
constexpr std::uint16_t kRadioPage = 0xFF58;

struct MonitorLog
{
    std::mutex lock;
    std::vector<std::pair<HidMonitorEvent, HidInterfaceInfo>> events;
    /** Handles the callback opened on arrival, as the RTX examiner does. */
    std::vector<HidHandlePtr> opened;
    bool openOnArrival = false;

    HidMonitorCallback callback()
    {
        return [this](HidMonitorEvent e, const HidInterfaceInfo* info) {
            HidHandlePtr handle;
            if (e == HidMonitorEvent::arrived && openOnArrival && info->vendorId == kVendor)
                handle = systemHidBackend().open(info->path, HidShare::shared);
            std::lock_guard<std::mutex> l(lock);
            events.emplace_back(e, info != nullptr ? *info : HidInterfaceInfo{});
            if (handle != nullptr)
                opened.push_back(handle);
        };
    }

    int count(HidMonitorEvent e, std::uint16_t productId)
    {
        std::lock_guard<std::mutex> l(lock);
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& x) {
            return x.first == e && x.second.vendorId == kVendor && x.second.productId == productId;
        }));
    }

    bool enumerated()
    {
        std::lock_guard<std::mutex> l(lock);
        return std::any_of(events.begin(), events.end(),
                           [](const auto& x) { return x.first == HidMonitorEvent::initialEnumerationDone; });
    }
};

class WindowsHidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.available())
            GTEST_SKIP() << "needs the emulated HID bus: runs under varnok-wine-hidbus";
    }

    /** Plugs in a radio-module-like device and waits until the system lists it. */
    HidInterfaceInfo plugIn(std::uint16_t productId, int& device)
    {
        device = bus.plugIn([&] { return bus.add(kVendor, productId, 0x0116, kRadioPage, 5, 63, 6, 63); }, kVendor,
                            productId);
        HidInterfaceInfo found;
        EXPECT_TRUE(device >= 0 && find(productId, found)) << "the emulated device never reached the HID class";
        return found;
    }

    static bool find(std::uint16_t productId, HidInterfaceInfo& out)
    {
        for (const auto& info : systemHidBackend().enumerate())
            if (info.vendorId == kVendor && info.productId == productId)
            {
                out = info;
                return true;
            }
        return false;
    }

    HidHandlePtr open(const HidInterfaceInfo& info, HidShare share = HidShare::shared)
    {
        int error = -1;
        auto handle = systemHidBackend().open(info.path, share, &error);
        EXPECT_EQ(error, 0) << info.path;
        return handle;
    }

    wintest::HidBus bus;
};

TEST_F(WindowsHidTest, EnumerationGivesThePathAsIdentityAndTheFactsOfTheDevice)
{
    int device = -1;
    const HidInterfaceInfo info = plugIn(0x00A1, device);
    EXPECT_NE(toLowerAscii(info.identity).find("vid_2a3c&pid_00a1"), std::string::npos) << info.identity;
    EXPECT_EQ(info.identity, info.path);
    EXPECT_EQ(info.releaseNumber, 0x0116);
    EXPECT_EQ(info.usagePage, kRadioPage);

    auto handle = open(info);
    ASSERT_NE(handle, nullptr);
    HidAttributes attributes;
    ASSERT_EQ(handle->getAttributes(attributes), 0);
    EXPECT_EQ(attributes.vendorId, kVendor);
    EXPECT_EQ(attributes.productId, 0x00A1);
    EXPECT_EQ(attributes.versionNumber, 0x0116);
    HidCapabilities caps;
    ASSERT_EQ(handle->getCapabilities(caps), 0);
    EXPECT_EQ(caps.usagePage, kRadioPage);
    EXPECT_EQ(caps.inputReportLength, 64);
    EXPECT_EQ(caps.outputReportLength, 64);
    EXPECT_EQ(caps.inputReportId, 5);
    EXPECT_EQ(caps.outputReportId, 6);

    // The driver's input queue is asked for, as the report I/O does.
    ASSERT_EQ(handle->setInputBufferCount(10), 0);
    std::uint32_t buffers = 0;
    ASSERT_EQ(handle->getInputBufferCount(buffers), 0);
    EXPECT_EQ(buffers, 10u);

    // Paths are compared without regard to case: an upper-case spelling opens too.
    std::string upper = info.path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_NE(systemHidBackend().open(upper, HidShare::shared), nullptr);

    handle->close();
    EXPECT_EQ(handle->getAttributes(attributes), EBADF);
    bus.remove(device);
}

TEST_F(WindowsHidTest, AWriteGoesOutAtTheOutputLengthAndTheReplyComesIn)
{
    int device = -1;
    const HidInterfaceInfo info = plugIn(0x00A2, device);
    auto handle = open(info);
    ASSERT_NE(handle, nullptr);

    // A short report is padded to the output report length with zeros.
    const std::vector<std::uint8_t> command = { 6, 0x10, 0x00, 0x04, 0x01 };
    const auto wrote = handle->writeReport(command.data(), command.size(), 2000);
    ASSERT_TRUE(wrote.ok()) << wrote.error;
    EXPECT_EQ(wrote.bytes, command.size());
    std::vector<std::uint8_t> expected(64, 0);
    std::copy(command.begin(), command.end(), expected.begin());
    EXPECT_EQ(bus.written(device, 64), expected);

    std::vector<std::uint8_t> reply(64, 0xEE);
    reply[0] = 5;
    reply[1] = 0x10;
    ASSERT_TRUE(bus.send(device, reply));
    std::uint8_t buffer[64] = {};
    const auto read = handle->readReport(buffer, sizeof buffer, 5000);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + read.bytes), reply);

    // A report longer than the device takes goes out not at all.
    const std::vector<std::uint8_t> tooLong(65, 6);
    EXPECT_EQ(handle->writeReport(tooLong.data(), tooLong.size(), 2000).error, EINVAL);
    bus.remove(device);
}

TEST_F(WindowsHidTest, AReadTimesOutIsStoppedOrEndsWithTheHandleAndNothingIsLost)
{
    int device = -1;
    const HidInterfaceInfo info = plugIn(0x00A3, device);
    auto handle = open(info);
    ASSERT_NE(handle, nullptr);
    std::uint8_t buffer[64] = {};

    const auto quiet = handle->readReport(buffer, sizeof buffer, 100);
    EXPECT_EQ(quiet.status, HidIoStatus::timedOut);
    EXPECT_EQ(quiet.error, ETIMEDOUT);

    Event stop(Event::Reset::manual, true);
    Event* stops[] = { &stop };
    const auto stopped = handle->readReport(buffer, sizeof buffer, kWaitForever, stops, 1);
    EXPECT_EQ(stopped.status, HidIoStatus::stopped);
    EXPECT_EQ(stopped.stopIndex, 0);

    // The cancelled reads took nothing: the next report is read whole.
    std::vector<std::uint8_t> report(64, 0x42);
    report[0] = 5;
    ASSERT_TRUE(bus.send(device, report));
    const auto read = handle->readReport(buffer, sizeof buffer, 5000);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + read.bytes), report);

    // Closed from another thread while it waits: the read ends with EBADF.
    HidIoResult pending;
    std::thread reader([&] { pending = handle->readReport(buffer, sizeof buffer, kWaitForever); });
    const bool waiting = wintest::waitFor([&] { return callsInProgressOn(*handle) == 1; });
    handle->close();
    reader.join();
    EXPECT_TRUE(waiting) << "the read was never seen waiting";
    EXPECT_EQ(pending.status, HidIoStatus::failed);
    EXPECT_EQ(pending.error, EBADF);
    bus.remove(device);
}

TEST_F(WindowsHidTest, ArrivalAndRemovalAreReportedOnceEach)
{
    MonitorLog log;
    int error = -1;
    auto monitor = systemHidBackend().startMonitor(log.callback(), &error);
    ASSERT_NE(monitor, nullptr) << error;
    ASSERT_TRUE(wintest::waitFor([&] { return log.enumerated(); }));
    EXPECT_NE(notificationWindowOf(*monitor), nullptr);
    EXPECT_EQ(notificationWindowClassOf(*monitor).rfind(L"Notify", 0), 0u);

    int device = -1;
    const HidInterfaceInfo info = plugIn(0x00A4, device);
    ASSERT_TRUE(wintest::waitFor([&] { return log.count(HidMonitorEvent::arrived, 0x00A4) == 1; }));
    {
        std::lock_guard<std::mutex> l(log.lock);
        const auto it = std::find_if(log.events.begin(), log.events.end(),
                                     [](const auto& x) { return x.second.productId == 0x00A4; });
        // The notification spells the path in upper case; the report uses
        // the enumeration's spelling, so that one interface has one path.
        EXPECT_EQ(it->second.path, info.path);
        EXPECT_EQ(it->second.usagePage, kRadioPage);
    }

    ASSERT_TRUE(bus.remove(device));
    ASSERT_TRUE(wintest::waitFor([&] { return log.count(HidMonitorEvent::removed, 0x00A4) == 1; }));
    monitor.reset();
    EXPECT_EQ(log.count(HidMonitorEvent::arrived, 0x00A4), 1);
    EXPECT_EQ(log.count(HidMonitorEvent::removed, 0x00A4), 1);
}

TEST_F(WindowsHidTest, AQueryRemoveReportsTheRemovalAndClosesTheHandlesOpenedOnArrival)
{
    int device = -1;
    const HidInterfaceInfo info = plugIn(0x00A5, device);
    MonitorLog log;
    log.openOnArrival = true;
    auto monitor = systemHidBackend().startMonitor(log.callback(), nullptr);
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(wintest::waitFor([&] { return log.enumerated(); }));
    HidHandlePtr handle;
    {
        std::lock_guard<std::mutex> l(log.lock);
        ASSERT_EQ(log.opened.size(), 1u);
        handle = log.opened[0];
    }
    ASSERT_TRUE(handle->isOpen());

    // What the system sends the watcher's window when somebody asks to take
    // the device away (Wine never asks: the test plays the system).
    DEV_BROADCAST_HANDLE change{};
    change.dbch_size = sizeof change;
    change.dbch_devicetype = DBT_DEVTYP_HANDLE;
    change.dbch_handle = systemHandleOf(*handle);
    HWND window = notificationWindowOf(*monitor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&change)), TRUE);
    EXPECT_EQ(log.count(HidMonitorEvent::removed, 0x00A5), 1);
    EXPECT_FALSE(handle->isOpen()) << "the removal must not be held up by our handle";

    // The removal failed after all: the device is announced again and opened again.
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVEFAILED, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(log.count(HidMonitorEvent::arrived, 0x00A5), 2);
    {
        std::lock_guard<std::mutex> l(log.lock);
        ASSERT_EQ(log.opened.size(), 2u);
        EXPECT_TRUE(log.opened[1]->isOpen());
    }
    monitor.reset();
    bus.remove(device);
}
} // namespace
