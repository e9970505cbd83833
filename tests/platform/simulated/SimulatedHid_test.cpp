/*
 * Exercises an in-memory HID bus through its public interface: devices are plugged in, opened by
 * path, written to, read from and unplugged while handles are still held. The fixture gives each
 * test a bus and an echoing device of its own. A write travels from the handle to the device's
 * output-report hook, whose outcome decides how the write ends; reports from the device wait in a
 * queue that belongs to the open. Waits end by limit, stop event, close or unplug, the last two
 * from a helper thread. The final test checks how a backend is selected for a scope and restored
 * afterwards.
 */
#include <gtest/gtest.h>

#include "platform/simulated/SimulatedHid.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform;

namespace
{
// Given to calls that should finish or give up by themselves. The read test also measures it as
// the least time a timed-out read may take, so it must stay above zero.
constexpr std::uint32_t kShortMs = 20;

VirtualHidDescription radioLike()
{
    VirtualHidDescription d;
    d.vendorId = 0x1234;
    d.productId = 0xABCD;
    d.releaseNumber = 0x0116;
    d.usagePage = 0xFF58;
    d.usage = 1;
    // The report id counts towards the length: an answer is read as 64 bytes whose first byte is
    // the id 5.
    d.inputReportLength = 64;
    d.outputReportLength = 64;
    d.inputReportId = 5;
    d.outputReportId = 6;
    d.manufacturer = u"Maker";
    d.product = u"Radio";
    d.serialNumber = u"0042";
    // Index 82 is the sole entry, so asking for 81 shows what a missing string does.
    d.indexedStrings[82] = u"RTX EAI";
    return d;
}

/** A device whose writes end as the test says. */
class ScriptedDevice final : public VirtualHidDevice
{
public:
    explicit ScriptedDevice(WriteOutcome o) : VirtualHidDevice(radioLike()), outcome(o) {}
    WriteOutcome onOutputReport(const std::uint8_t*, std::size_t) override
    {
        // Counts calls, not completed writes: one that times out and one that is stopped both add
        // to it.
        ++writes;
        return outcome;
    }
    const WriteOutcome outcome;
    std::atomic<int> writes{ 0 };
};

/** Records what a monitor reports, for the test thread to wait on. */
struct MonitorLog
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<HidMonitorEvent, std::string>> events;

    // The returned function captures this object by pointer, so the log must outlive the monitor
    // that calls it.
    HidMonitorCallback callback()
    {
        return [this](HidMonitorEvent e, const HidInterfaceInfo* info) {
            std::lock_guard<std::mutex> l(lock);
            // An event without a device passes a null info and is recorded as "-". The path is
            // stored as a string of its own, so nothing kept here refers to the monitor's data.
            events.emplace_back(e, info != nullptr ? info->path : std::string("-"));
            changed.notify_all();
        };
    }
    // The condition is checked under the lock before waiting, so events that came earlier count at
    // once. After five seconds without enough events it returns false instead of hanging the run.
    // More than n events also satisfy it, which is why the exact list is compared separately.
    bool waitForCount(std::size_t n)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::seconds(5), [&] { return events.size() >= n; });
    }
    std::vector<std::pair<HidMonitorEvent, std::string>> snapshot()
    {
        std::lock_guard<std::mutex> l(lock);
        return events;
    }
};

struct SimulatedHidTest : ::testing::Test
{
    // Members are destroyed in reverse order, so the bus outlives the fixture's reference to the
    // device. Handles held in a test body are gone before either.
    SimulatedHidBus bus;
    std::shared_ptr<EchoHidDevice> echo = std::make_shared<EchoHidDevice>(radioLike());

    HidHandlePtr plugAndOpen(HidShare share = HidShare::shared)
    {
        const auto path = bus.plug(echo);
        // Starts at a value that is not success, so the check for 0 proves that a successful open
        // writes the error too.
        int error = -1;
        auto handle = bus.open(path, share, &error);
        EXPECT_EQ(error, 0);
        return handle;
    }
};
} // namespace

TEST_F(SimulatedHidTest, EnumerationFollowsPlugAndUnplugAndNeverReusesAPath)
{
    EXPECT_TRUE(bus.enumerate().empty());
    const auto first = bus.plug(echo);
    auto other = std::make_shared<EchoHidDevice>(radioLike());
    const auto second = bus.plug(other);
    EXPECT_EQ(bus.plug(echo), first);  // plugging twice changes nothing

    auto present = bus.enumerate();
    ASSERT_EQ(present.size(), 2u);
    EXPECT_EQ(present[0].path, first);
    EXPECT_EQ(present[1].path, second);
    EXPECT_NE(first, second);
    // The match text is lower case: it is found only once the identity has been lowered, and the
    // next check shows that the raw identity does not contain it.
    EXPECT_NE(toLowerAscii(present[0].identity).find(hidMatchText(0x1234, 0xABCD)), std::string::npos);
    EXPECT_EQ(present[0].identity.find(hidMatchText(0x1234, 0xABCD)), std::string::npos)
        << "identities are upper case so that callers must lower-case them";
    EXPECT_EQ(present[0].releaseNumber, 0x0116);
    EXPECT_EQ(present[0].usagePage, 0xFF58);

    bus.unplug(*echo);
    EXPECT_FALSE(echo->isPlugged());
    present = bus.enumerate();
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].path, second);
    // Plugging the same object after an unplug counts as a new arrival. The repeated plug further
    // up found the device still present and gave back its current path.
    const auto again = bus.plug(echo);
    EXPECT_NE(again, first);
}

TEST_F(SimulatedHidTest, OpenRulesForSharingAndRefusal)
{
    const auto path = bus.plug(echo);
    int error = 0;
    EXPECT_EQ(bus.open("sim:nothing", HidShare::shared, &error), nullptr);
    EXPECT_EQ(error, ENOENT);

    struct Case
    {
        HidShare held, wanted;
        int expected;
    };
    const Case cases[] = {
        { HidShare::shared, HidShare::shared, 0 },
        { HidShare::shared, HidShare::exclusive, EBUSY },
        { HidShare::exclusive, HidShare::shared, EBUSY },
        { HidShare::exclusive, HidShare::exclusive, EBUSY },
    };
    // Each row opens once with the held mode and then tries the wanted mode beside it. For
    // exclusive and shared, the first open succeeds and the second gives a null handle and EBUSY.
    for (const auto& c : cases)
    {
        auto held = bus.open(path, c.held, &error);
        ASSERT_NE(held, nullptr);
        auto second = bus.open(path, c.wanted, &error);
        EXPECT_EQ(error, c.expected) << int(c.held) << "/" << int(c.wanted);
        EXPECT_EQ(second != nullptr, c.expected == 0);
        // Both handles have to be gone before the next row, since a shared one left over would
        // block the exclusive open that starts the third row.
        second.reset();
        held->close();
    }
    // Once the holder closed, an exclusive open works.
    EXPECT_NE(bus.open(path, HidShare::exclusive, &error), nullptr);

    // The handle from the exclusive open above was a temporary and ended with its statement, so no
    // holder is left that could cause EBUSY instead of the EACCES asked for here.
    echo->refuseOpens(EACCES);
    EXPECT_EQ(bus.open(path, HidShare::shared, &error), nullptr);
    EXPECT_EQ(error, EACCES);
}

TEST_F(SimulatedHidTest, FactsComeFromTheDescription)
{
    auto handle = plugAndOpen();
    ASSERT_NE(handle, nullptr);
    HidAttributes a;
    ASSERT_EQ(handle->getAttributes(a), 0);
    EXPECT_EQ(a.vendorId, 0x1234);
    EXPECT_EQ(a.productId, 0xABCD);
    EXPECT_EQ(a.versionNumber, 0x0116);
    HidCapabilities c;
    ASSERT_EQ(handle->getCapabilities(c), 0);
    EXPECT_EQ(c.usagePage, 0xFF58);
    EXPECT_EQ(c.inputReportLength, 64);
    EXPECT_EQ(c.outputReportId, 6);

    std::u16string s;
    EXPECT_EQ(handle->getIndexedString(82, s), 0);
    EXPECT_EQ(s, u"RTX EAI");
    // A preset value shows that a failed lookup leaves the caller's string alone.
    s = u"untouched";
    EXPECT_EQ(handle->getIndexedString(81, s), ENOENT);
    EXPECT_EQ(s, u"untouched");
    EXPECT_EQ(handle->getSerialNumberString(s), 0);
    EXPECT_EQ(s, u"0042");

    // The count reads as 64 although an open keeps 63 unread reports. It can be read but not
    // changed.
    std::uint32_t count = 0;
    EXPECT_EQ(handle->getInputBufferCount(count), 0);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(handle->setInputBufferCount(10), ENOTSUP);
}

TEST_F(SimulatedHidTest, AWriteReachesTheDeviceAndItsAnswerIsReadAsOneReport)
{
    auto handle = plugAndOpen();
    // The first byte is the output report id 6. The echo puts the input id 5 in its place, keeps
    // the bytes after it and answers with a full 64-byte report.
    const std::uint8_t out[] = { 6, 0x10, 0x00, 0x06 };
    const auto w = handle->writeReport(out, sizeof out, kShortMs);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.bytes, sizeof out);
    ASSERT_EQ(echo->received().size(), 1u);
    EXPECT_EQ(echo->received()[0], std::vector<std::uint8_t>(out, out + sizeof out));

    std::uint8_t in[100] = {};
    const auto r = handle->readReport(in, sizeof in, kShortMs);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.bytes, 64u);  // one report, however large the buffer
    EXPECT_EQ(in[0], 5);
    EXPECT_EQ(in[1], 0x10);
    EXPECT_EQ(in[3], 0x06);

    // A buffer shorter than the report takes its beginning.
    handle->writeReport(out, sizeof out, kShortMs);
    std::uint8_t small[2] = {};
    const auto cut = handle->readReport(small, sizeof small, kShortMs);
    EXPECT_TRUE(cut.ok());
    EXPECT_EQ(cut.bytes, 2u);
    EXPECT_EQ(small[1], 0x10);
    // A limit of 0 makes the read a poll: it takes what is queued or reports a timeout at once.
    EXPECT_EQ(handle->readReport(in, sizeof in, 0).status, HidIoStatus::timedOut)
        << "the rest of a cut report is gone";
}

TEST_F(SimulatedHidTest, BadWriteArgumentsFailWithoutReachingTheDevice)
{
    auto handle = plugAndOpen();
    // Far longer than the 64-byte output report. The device's record is checked once after all
    // three calls, because any write that got through would have left an entry.
    std::vector<std::uint8_t> tooLong(4097, 0);
    const std::uint8_t one[] = { 6 };
    EXPECT_EQ(handle->writeReport(nullptr, 1, kShortMs).error, EINVAL);
    EXPECT_EQ(handle->writeReport(one, 0, kShortMs).error, EINVAL);
    EXPECT_EQ(handle->writeReport(tooLong.data(), tooLong.size(), kShortMs).error, EINVAL);
    EXPECT_TRUE(echo->received().empty());
}

TEST_F(SimulatedHidTest, ReadEndsByLimitStopCloseOrUnplug)
{
    auto handle = plugAndOpen();
    std::uint8_t in[64];

    const auto start = std::chrono::steady_clock::now();
    auto r = handle->readReport(in, sizeof in, kShortMs);
    EXPECT_EQ(r.status, HidIoStatus::timedOut);
    EXPECT_EQ(r.error, ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortMs));

    // Only the second event is signalled from the start, so a read without a limit returns at once
    // with stopIndex 1, the event's place in the array.
    Event other(Event::Reset::manual), stop(Event::Reset::manual, true);
    Event* stops[] = { &other, &stop };
    r = handle->readReport(in, sizeof in, kWaitForever, stops, 2);
    EXPECT_EQ(r.status, HidIoStatus::stopped);
    EXPECT_EQ(r.stopIndex, 1);
    EXPECT_TRUE(stop.isSignalled()) << "a stop event is only looked at";

    // A close from another thread ends a read that waits without limit.
    std::thread closer([&] {
        // The pause makes it likely that the main thread is already waiting in the read when the
        // close comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        handle->close();
    });
    r = handle->readReport(in, sizeof in, kWaitForever);
    closer.join();
    EXPECT_EQ(r.status, HidIoStatus::failed);
    EXPECT_EQ(r.error, EBADF);
    EXPECT_FALSE(handle->isOpen());

    // The first handle is closed for good, but the device is still plugged, so its path can be
    // opened again.
    auto second = bus.open(echo->path(), HidShare::shared);
    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bus.unplug(*echo);
    });
    r = second->readReport(in, sizeof in, kWaitForever);
    unplugger.join();
    EXPECT_EQ(r.error, ENODEV);
}

TEST_F(SimulatedHidTest, AfterUnplugEveryOperationFailsWithNoDevice)
{
    auto handle = plugAndOpen();
    echo->setAnswering(false);
    const std::uint8_t answer[64] = { 5, 1 };
    // Leaves one unread report queued. A poll after the unplug could have returned it, so ENODEV
    // there shows that the missing device takes precedence.
    echo->pushInputReport(answer, sizeof answer);
    bus.unplug(*echo);

    std::uint8_t in[64];
    EXPECT_EQ(handle->readReport(in, sizeof in, 0).error, ENODEV) << "queued reports go with the device";
    const std::uint8_t out[] = { 6, 1 };
    EXPECT_EQ(handle->writeReport(out, sizeof out, 0).error, ENODEV);
    HidAttributes a;
    EXPECT_EQ(handle->getAttributes(a), ENODEV);
    EXPECT_TRUE(handle->isOpen()) << "the handle stays open until its owner closes it";
    // The two sides differ after an unplug: the handle still calls itself open, while the device
    // no longer counts it.
    EXPECT_EQ(echo->openHandleCount(), 0);
}

TEST_F(SimulatedHidTest, StalledWriteEndsByLimitOrStop)
{
    auto stalled = std::make_shared<ScriptedDevice>(VirtualHidDevice::WriteOutcome::stall);
    auto failing = std::make_shared<ScriptedDevice>(VirtualHidDevice::WriteOutcome::fail);
    auto h = bus.open(bus.plug(stalled), HidShare::shared);
    auto f = bus.open(bus.plug(failing), HidShare::shared);
    const std::uint8_t out[64] = { 6 };

    auto r = h->writeReport(out, sizeof out, kShortMs);
    EXPECT_EQ(r.status, HidIoStatus::timedOut);
    // With no time limit and a device that stalls, this event is the only thing that can end the
    // second write.
    Event stop(Event::Reset::automatic, true);
    Event* stops[] = { &stop };
    r = h->writeReport(out, sizeof out, kWaitForever, stops, 1);
    EXPECT_EQ(r.status, HidIoStatus::stopped);
    EXPECT_EQ(stalled->writes.load(), 2);

    // A device that refuses the report ends the write as failed with EPIPE, not as a timeout.
    r = f->writeReport(out, sizeof out, kShortMs);
    EXPECT_EQ(r.status, HidIoStatus::failed);
    EXPECT_EQ(r.error, EPIPE);
}

TEST_F(SimulatedHidTest, EachOpenKeeps63UnreadReportsAsHidrawDoesAndDuplicatesShareThem)
{
    auto first = plugAndOpen();
    auto second = bus.open(echo->path(), HidShare::shared);
    auto copy = first->duplicate();
    ASSERT_NE(copy, nullptr);
    // Two opens and one duplicate count as three handles, although they read from only two queues.
    EXPECT_EQ(echo->openHandleCount(), 3);

    // Pushes reports numbered 0 to 69. Each queue keeps the first 63, numbers 0 to 62, and drops
    // 63 to 69 as they arrive.
    for (int i = 0; i < 70; ++i)
    {
        const std::uint8_t report[] = { 5, static_cast<std::uint8_t>(i) };
        echo->pushInputReport(report, sizeof report);
    }
    std::uint8_t in[2];
    ASSERT_TRUE(first->readReport(in, sizeof in, 0).ok());
    EXPECT_EQ(in[1], 0) << "the unread ones stay";
    ASSERT_TRUE(copy->readReport(in, sizeof in, 0).ok());
    EXPECT_EQ(in[1], 1) << "a duplicate reads from the same queue";
    ASSERT_TRUE(second->readReport(in, sizeof in, 0).ok());
    EXPECT_EQ(in[1], 0) << "another open has a queue of its own";
    // Report 0 was read above, so these 62 reads take 1 to 62 and leave the queue empty.
    for (int i = 1; i < 63; ++i)
        ASSERT_TRUE(second->readReport(in, sizeof in, 0).ok()) << i;
    EXPECT_EQ(in[1], 62);
    EXPECT_EQ(second->readReport(in, sizeof in, 0).status, HidIoStatus::timedOut) << "the seven newest were lost";

    first->close();
    EXPECT_TRUE(copy->readReport(in, sizeof in, 0).ok()) << "closing the original leaves the duplicate open";
    EXPECT_EQ(first->duplicate(), nullptr);
    EXPECT_EQ(echo->openHandleCount(), 2);
}

TEST_F(SimulatedHidTest, MonitorReportsPresentDevicesThenChangesAndStopsCleanly)
{
    const auto first = bus.plug(echo);
    MonitorLog log;
    auto monitor = bus.startMonitor(log.callback());
    ASSERT_NE(monitor, nullptr);
    // The device plugged earlier gives one arrival, and the end of the initial enumeration gives
    // the second event. Waiting here keeps the later changes from mixing with them.
    ASSERT_TRUE(log.waitForCount(2));

    auto other = std::make_shared<EchoHidDevice>(radioLike());
    const auto second = bus.plug(other);
    bus.unplug(*echo);
    ASSERT_TRUE(log.waitForCount(4));
    monitor.reset();  // joins
    bus.unplug(*other);  // not reported: the monitor is gone

    const std::vector<std::pair<HidMonitorEvent, std::string>> expected = {
        { HidMonitorEvent::arrived, first },
        { HidMonitorEvent::initialEnumerationDone, "-" },
        { HidMonitorEvent::arrived, second },
        { HidMonitorEvent::removed, first },
    };
    EXPECT_EQ(log.snapshot(), expected);
}

TEST_F(SimulatedHidTest, ADeviceMayUnplugItselfWhileAnsweringAWrite)
{
    class SelfUnplugging final : public VirtualHidDevice
    {
    public:
        SelfUnplugging(SimulatedHidBus& b) : VirtualHidDevice(radioLike()), bus(b) {}
        WriteOutcome onOutputReport(const std::uint8_t*, std::size_t) override
        {
            // Calls back into the bus from inside the write being answered. If the write held a
            // plain mutex that unplug also takes, this would deadlock.
            bus.unplug(*this);
            return WriteOutcome::fail;
        }
        SimulatedHidBus& bus;
    };
    auto device = std::make_shared<SelfUnplugging>(bus);
    auto handle = bus.open(bus.plug(device), HidShare::shared);
    const std::uint8_t out[] = { 6, 1 };
    // Only failure is checked, since both the returned outcome and the missing device could
    // explain it.
    EXPECT_FALSE(handle->writeReport(out, sizeof out, kShortMs).ok());
    EXPECT_FALSE(device->isPlugged());
}

TEST(HidBackendSelection, ScopedSelectionRestoresTheEarlierBackend)
{
    HidBackend& before = hidBackend();
    EXPECT_EQ(&before, &systemHidBackend());
    {
        SimulatedHidBus bus;
        // Declared after the bus and therefore destroyed before it, so the earlier backend is
        // selected again before the bus goes away.
        ScopedHidBackend use(bus);
        EXPECT_EQ(&hidBackend(), &bus);
    }
    EXPECT_EQ(&hidBackend(), &before);
}
