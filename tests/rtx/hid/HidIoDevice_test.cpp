/*
 * Runs the HidIo report queue against a virtual interface on a simulated bus, with the test acting
 * as the program on one side and as the device on the other. Input travels from pushInputReport()
 * into the object's queue, where a counting callback tells the test how many have come before it
 * takes them with HidIoInputReport. Output is queued by HidIoOutputReport and written on another
 * thread, so tests wait on the device's record before they look at it. The callback's record is
 * one object for the whole process and is therefore cleared before each test. The HidIo object has
 * to be closed before the fixture's base class counts the report buffers left behind.
 */
#include "HidTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

using namespace hidtest;

namespace
{
// The two default ids differ on purpose: with 5 for input and 6 for output, a mix-up of the two
// shows in the tests, which equal ids would hide.
platform::VirtualHidDescription vendorInterface(std::uint8_t inputId = 5, std::uint8_t outputId = 6)
{
    platform::VirtualHidDescription d;
    d.vendorId = 0x2A3C;
    d.productId = 0x0A01;
    d.usagePage = 0xFF58;
    d.inputReportLength = 64;
    d.outputReportLength = 64;
    d.inputReportId = inputId;
    d.outputReportId = outputId;
    return d;
}

/** A device that keeps what it is written and answers nothing; it can fail writes. */
class RecordingDevice final : public platform::VirtualHidDevice
{
public:
    explicit RecordingDevice(platform::VirtualHidDescription d) : VirtualHidDevice(std::move(d)) {}

    // The copy is made before the outcome is chosen, so a refused write is on record too. The
    // failure tests rely on this to learn that a write was tried at all. It runs on the writing
    // thread while the test reads, hence the lock.
    WriteOutcome onOutputReport(const std::uint8_t* report, std::size_t length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        written.emplace_back(report, report + length);
        changed.notify_all();
        return failing ? WriteOutcome::fail : WriteOutcome::accept;
    }

    void failWrites() { failing = true; }

    // Hands out a copy, so the caller can look through it without the lock while further writes
    // come in.
    std::vector<std::vector<std::uint8_t>> reports()
    {
        std::lock_guard<std::mutex> guard(lock);
        return written;
    }

    // Counts from the device's creation, not from this call: if enough reports are already there
    // it returns true at once. It gives false after five seconds.
    bool waitForReports(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return written.size() >= count; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<std::uint8_t>> written;
    // Atomic because failWrites() sets it without taking the lock.
    std::atomic<bool> failing{ false };
};

/** Counts the report-received calls and remembers their arguments. */
struct ReceivedCalls
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    HidIoDevice* lastDevice = nullptr;
    std::uintptr_t lastUser = 0;
    std::uint32_t lastCode = 0;

    // A static function has no object to work on, so the record is found through instance() and
    // the user value stays free to be checked. Count and arguments change under one lock, so
    // whoever sees the new count also sees the arguments that came with it.
    static void callback(HidIoDevice* device, std::uintptr_t user, std::uint32_t code)
    {
        ReceivedCalls& self = instance();
        std::lock_guard<std::mutex> guard(self.lock);
        ++self.count;
        self.lastDevice = device;
        self.lastUser = user;
        self.lastCode = code;
        self.changed.notify_all();
    }

    static ReceivedCalls& instance()
    {
        static ReceivedCalls calls;
        return calls;
    }

    // Waiting uses nothing up: n is the total since clear(), so a test that has waited for 2 would
    // wait for 3 to see one more.
    bool waitForCount(int n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return count >= n; });
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        count = 0;
        lastDevice = nullptr;
        lastUser = 0;
        lastCode = 0;
    }
};

// The id replaces the first fill byte and counts towards the length: inputReport(5, 0x77, 10) is
// one 0x05 and nine 0x77. The length must be at least 1, as the first byte is written in any case.
std::vector<std::uint8_t> inputReport(std::uint8_t id, std::uint8_t fill, std::size_t length = 64)
{
    std::vector<std::uint8_t> r(length, fill);
    r[0] = id;
    return r;
}

class HidIoDeviceTest : public SimulatedBusTest
{
protected:
    void SetUp() override
    {
        SimulatedBusTest::SetUp();
        ReceivedCalls::instance().clear();
    }

    void TearDown() override
    {
        // Comes before the base class's TearDown, which expects no report buffer to be left and
        // would count those still queued here. Tests that close the object themselves set io to
        // null, so it is not closed a second time.
        HidIoClose(io);
        io = nullptr;
        HidIoFailurePauseMs = savedFailurePauseMs;  // tests that share a process see the default
        SimulatedBusTest::TearDown();
    }

    /** Plugs the device, opens it and makes the object. */
    void start(const std::shared_ptr<platform::VirtualHidDevice>& device)
    {
        const std::string path = bus.plug(device);
        handle = bus.open(path, platform::HidShare::shared);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(HidIoInit(handle, &ReceivedCalls::callback, 0x5A, &io), HIDIO_SUCCESS);
        ASSERT_NE(io, nullptr);
    }

    // The report belongs to the caller until it is passed to HidIoOutputReport, which takes it
    // over even if there is no object to queue it on. A test must not touch or free it after that.
    HidIoReport* outputReport(std::uint8_t fill, std::uint32_t length = 64)
    {
        HidIoReport* report = HidIoAllocReport(length);
        std::fill_n(HidIoReportBytes(report), length, fill);
        return report;
    }

    platform::HidHandlePtr handle;
    HidIoDevice* io = nullptr;
    // Read when the fixture is constructed, which is before a test body can change the global.
    const std::uint32_t savedFailurePauseMs = HidIoFailurePauseMs;
};
} // namespace

TEST_F(HidIoDeviceTest, InitTakesTheReportFactsOfTheInterface)
{
    start(std::make_shared<RecordingDevice>(vendorInterface(5, 6)));
    EXPECT_EQ(io->inputReportLength, 64);
    EXPECT_EQ(io->outputReportLength, 64);
    EXPECT_EQ(io->inputReportId, 5);
    EXPECT_EQ(io->outputReportId, 6);
    // The system's own queue size, since it cannot be changed here.
    EXPECT_EQ(io->inputBufferCount, 64u);
}

TEST_F(HidIoDeviceTest, InitWithoutAUsableHandleFailsWithoutAnObject)
{
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    const std::string path = bus.plug(device);
    auto closed = bus.open(path, platform::HidShare::shared);
    // Leaves a handle object that exists but is closed, a different case from the null handle
    // tried further down.
    closed->close();

    // Starts as a non-null value so that the null found afterwards must have been written by
    // HidIoInit.
    HidIoDevice* made = reinterpret_cast<HidIoDevice*>(0x1);
    EXPECT_EQ(HidIoInit(closed, &ReceivedCalls::callback, 0, &made), HIDIO_NO_CAPS);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(HidIoInit(nullptr, &ReceivedCalls::callback, 0, &made), HIDIO_NO_CAPS);
    EXPECT_EQ(made, nullptr);
}

TEST_F(HidIoDeviceTest, ReceivedReportsAreTakenOldestFirstWithTheRightResults)
{
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    start(device);

    std::vector<std::uint8_t> buffer(64, 0xCC);
    EXPECT_EQ(HidIoInputReport(io, buffer.data(), 64), HIDIO_NOTHING_QUEUED);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xCC)) << "an empty queue leaves the buffer untouched";

    for (std::uint8_t fill : { 0xA1, 0xA2, 0xA3 })
        device->pushInputReport(inputReport(5, fill));
    // All three must be in the queue before the first take. Otherwise a take could find no
    // successor yet and return HIDIO_SUCCESS where HIDIO_MORE_DATA is expected.
    ASSERT_TRUE(ReceivedCalls::instance().waitForCount(3));
    {
        auto& calls = ReceivedCalls::instance();
        std::lock_guard<std::mutex> guard(calls.lock);
        EXPECT_EQ(calls.lastDevice, io);
        EXPECT_EQ(calls.lastUser, 0x5Au);
        EXPECT_EQ(calls.lastCode, HIDIO_MORE_DATA);
    }

    // One byte over the 64 of the interface. The refusal must not use up a report: the loop below
    // still gets 0xA1 first.
    EXPECT_EQ(HidIoInputReport(io, buffer.data(), 65), HIDIO_BAD_LENGTH) << "longer than an input report";
    // The result tells whether reports remain after the one just taken: two are left after the
    // first, one after the second and none after the third.
    const std::uint32_t expected[] = { HIDIO_MORE_DATA, HIDIO_MORE_DATA, HIDIO_SUCCESS };
    const std::uint8_t fills[] = { 0xA1, 0xA2, 0xA3 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(HidIoInputReport(io, buffer.data(), 64), expected[i]) << "report " << i;
        EXPECT_EQ(buffer, inputReport(5, fills[i])) << "report " << i;
    }
    EXPECT_EQ(HidIoInputReport(io, buffer.data(), 64), HIDIO_NOTHING_QUEUED);
}

TEST_F(HidIoDeviceTest, AShorterTakeStillConsumesTheWholeReport)
{
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    start(device);
    device->pushInputReport(inputReport(5, 0x11));
    device->pushInputReport(inputReport(5, 0x22));
    ASSERT_TRUE(ReceivedCalls::instance().waitForCount(2));

    // Eight bytes are the id and seven of the 0x11 bytes. The other 56 are dropped, as the next
    // take already yields the 0x22 report.
    std::uint8_t part[8] = {};
    EXPECT_EQ(HidIoInputReport(io, part, sizeof part), HIDIO_MORE_DATA);
    EXPECT_EQ(part[7], 0x11);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(HidIoInputReport(io, buffer.data(), 64), HIDIO_SUCCESS);
    EXPECT_EQ(buffer, inputReport(5, 0x22));
}

TEST_F(HidIoDeviceTest, AShortReportIsHandedOnAtTheInputLengthWithZerosAfterItsData)
{
    // The failure pause would hold back the report after a dropped one.
    HidIoFailurePauseMs = 10000;
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    start(device);

    device->pushInputReport(inputReport(5, 0x77, 10));
    device->pushInputReport(inputReport(5, 0x88, 64));
    // This wait gives up after 5 seconds, well within the 10 second pause set above. Had the short
    // report been treated as a failure, the second one would come too late and the test would
    // fail.
    ASSERT_TRUE(ReceivedCalls::instance().waitForCount(2));

    std::vector<std::uint8_t> buffer(64, 0xCC);
    EXPECT_EQ(HidIoInputReport(io, buffer.data(), 64), HIDIO_MORE_DATA);
    // The ten bytes sent are followed by 54 zeros. As the buffer was filled with 0xCC, those zeros
    // must come from the call.
    auto expected = inputReport(5, 0x77, 10);
    expected.resize(64, 0x00);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(HidIoInputReport(io, buffer.data(), 64), HIDIO_SUCCESS);
    EXPECT_EQ(buffer, inputReport(5, 0x88));
}

TEST_F(HidIoDeviceTest, QueuedReportsAreWrittenInOrder)
{
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    start(device);
    for (std::uint8_t fill : { 0x01, 0x02, 0x03 })
        EXPECT_EQ(HidIoOutputReport(io, outputReport(fill)), HIDIO_SUCCESS);
    ASSERT_TRUE(device->waitForReports(3));
    const auto written = device->reports();
    ASSERT_EQ(written.size(), 3u);
    // Each report is expected as 64 equal bytes, the first included, so the bytes go out as they
    // were queued and no report id is put over them.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(written[i], std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i + 1)));
}

TEST_F(HidIoDeviceTest, AReportShorterThanTheOutputLengthGoesOutZeroPadded)
{
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    start(device);
    HidIoOutputReport(io, outputReport(0x42, 10));
    ASSERT_TRUE(device->waitForReports(1));
    std::vector<std::uint8_t> expected(64, 0x00);
    std::fill_n(expected.begin(), 10, 0x42);
    EXPECT_EQ(device->reports().at(0), expected);
}

TEST_F(HidIoDeviceTest, WithoutAnObjectNothingIsQueuedAndTheReportIsFreed)
{
    // The allocation in the next call raises the count by one, so finding the old value afterwards
    // shows that the report was freed.
    const std::uint32_t before = HidIoLiveReports();
    std::uint8_t buffer[4] = { 1, 2, 3, 4 };
    EXPECT_EQ(HidIoOutputReport(nullptr, HidIoAllocReport(64)), HIDIO_NO_OBJECT);
    EXPECT_EQ(HidIoLiveReports(), before);
    EXPECT_EQ(HidIoInputReport(nullptr, buffer, 4), HIDIO_NO_OBJECT);
    HidIoClose(nullptr);
}

TEST_F(HidIoDeviceTest, ReportsQueuedAfterAFailedWriteAreFreedByCloseNeverWritten)
{
    HidIoFailurePauseMs = 60000;  // the writer stays in its pause until told to stop
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    device->failWrites();
    start(device);

    HidIoOutputReport(io, outputReport(0x01));
    // The first write must have failed before more is queued. The writer is then in its pause, and
    // the next two reports stay in the queue until the close.
    ASSERT_TRUE(device->waitForReports(1));
    HidIoOutputReport(io, outputReport(0x02));
    HidIoOutputReport(io, outputReport(0x03));

    const auto started = std::chrono::steady_clock::now();
    HidIoClose(io);
    io = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "a stop ends the pause";
    EXPECT_EQ(device->reports().size(), 1u) << "nothing after the failure went out";
    EXPECT_EQ(HidIoLiveReports(), liveReportsBefore) << "the queued reports were freed";
}

TEST_F(HidIoDeviceTest, ClosingAfterTheInterfaceWentAwayEndsBothThreadsWithinOnePause)
{
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    start(device);
    bus.unplug(*device);
    HidIoOutputReport(io, outputReport(0x01));  // the write fails: the writer pauses too
    // Both threads have met the failure and pause for the full 2000 ms now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto started = std::chrono::steady_clock::now();
    HidIoClose(io);
    io = nullptr;
    // The pause is left at its default here, so the limit is the length of a single one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(HidIoFailurePauseMs));
}

TEST_F(HidIoDeviceTest, AFailingDeviceIsRetriedAfterThePause)
{
    HidIoFailurePauseMs = 1;
    auto device = std::make_shared<RecordingDevice>(vendorInterface());
    device->failWrites();
    start(device);
    // The failed report is not sent again: the second record holds 0x02, not another 0x01. Both
    // are on record because the device stores a report before it refuses it.
    HidIoOutputReport(io, outputReport(0x01));
    HidIoOutputReport(io, outputReport(0x02));
    ASSERT_TRUE(device->waitForReports(2)) << "a failed write is dropped and the next one tried";
    EXPECT_EQ(device->reports()[1], std::vector<std::uint8_t>(64, 0x02));
}
