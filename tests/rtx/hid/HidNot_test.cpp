/*
 * Checks how device detection turns the coming and going of HID interfaces into reports to a
 * callback. The first tests use the simulated bus with its own monitor, whose events are handled
 * on a watching thread, so they poll until a report is there. The later ones put in a scripted
 * monitor that the test fires itself, which makes the reports present as soon as emit() returns.
 * HidNotStart opens a run and HidNotStop ends it, reporting the removal of interfaces that are
 * still present. The reports go into one list for the whole process, which a test clears when it
 * wants to count only what follows.
 */
#include "HidTestSupport.h"

#include "rtx/hid/HidNot.h"
#include "sim/VirtualRadioHidInterface.h"

#include <cerrno>
#include <condition_variable>

using namespace hidtest;

namespace
{
/** One report the examiner made to the transport. */
struct Report
{
    std::uint32_t event;
    std::string path;         // of the entry; empty without one
    // Fixed at the time of the call, since the handle may be closed soon after.
    bool handle;              // the entry held an open handle during the call
    bool hasInfo;
    HidNotInfo info;
    std::thread::id thread;
    // Keeps the handle object within reach after the entry has gone, so that a test can ask later
    // whether it has been closed.
    platform::HidHandlePtr entryHandle;
};

struct Reports
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Report> list;

    static Reports& instance()
    {
        static Reports r;
        return r;
    }

    // Copies what it needs during the call, so the list holds no pointer to the entry or the info.
    // Without an info the record gets an empty one, and hasInfo tells that apart from an info full
    // of zeros.
    static void callback(std::uint32_t event, DeviceNotifierEntry* entry, const HidNotInfo* info)
    {
        Report r{ event, entry != nullptr ? entry->path : "", false, info != nullptr, info != nullptr ? *info : HidNotInfo{},
                  std::this_thread::get_id(), nullptr };
        if (entry != nullptr && entry->deviceHandle != nullptr)
        {
            // A handle object can be present and yet closed, so its state is asked for and not
            // taken from the pointer.
            r.handle = entry->deviceHandle->isOpen();
            r.entryHandle = entry->deviceHandle;
        }
        Reports& self = instance();
        std::lock_guard<std::mutex> guard(self.lock);
        self.list.push_back(std::move(r));
        self.changed.notify_all();
    }

    bool waitForCount(std::size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return list.size() >= n; });
    }

    std::vector<Report> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return list;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        list.clear();
    }
};

// The usage page has no default because detection chooses by it. The release number 0x0203 is
// expected back as versionNumber in the report.
std::shared_ptr<platform::EchoHidDevice> hidInterface(std::uint16_t usagePage, std::uint16_t vendorId = 0x1234,
                                                      std::uint16_t productId = 0x5678)
{
    platform::VirtualHidDescription d;
    d.vendorId = vendorId;
    d.productId = productId;
    d.releaseNumber = 0x0203;
    d.usagePage = usagePage;
    d.inputReportLength = 64;
    d.outputReportLength = 64;
    return std::make_shared<platform::EchoHidDevice>(d);
}

class DetectionTest : public SimulatedBusTest
{
protected:
    void SetUp() override
    {
        SimulatedBusTest::SetUp();
        Reports::instance().clear();
    }
    void TearDown() override
    {
        // Also runs after tests that have stopped detection themselves, so a second stop has to do
        // no harm. It comes before the base class puts back the hooks and settings.
        HidNotStop();
        SimulatedBusTest::TearDown();
    }

    /** Starts detection and waits for the end of the first enumeration. */
    void startDetection()
    {
        ASSERT_EQ(HidNotStart(&Reports::callback), 0);
        // Once this event is in, the interfaces plugged before the start have been dealt with, and
        // a test can also rely on what has not been reported.
        ASSERT_TRUE(waitForEvent(DEVICE_EVENT_FIRST_ENUMERATION));
    }

    static std::size_t countOf(std::uint32_t event)
    {
        std::size_t n = 0;
        for (const auto& r : Reports::instance().snapshot())
            n += r.event == event ? 1 : 0;
        return n;
    }

    // Satisfied by at least count reports, so it cannot show that there were no more. Tests that
    // need an exact number call countOf() afterwards.
    static bool waitForEvent(std::uint32_t event, std::size_t count = 1)
    {
        return waitFor([&] { return countOf(event) >= count; });
    }

    /** Whether the condition comes true within a few seconds. */
    template <typename Condition>
    static bool waitFor(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last look after the deadline, for a condition that came true during the final sleep.
        return condition();
    }
};
} // namespace

TEST_F(DetectionTest, OnlyInterfacesOfTheRadioUsagePageAreReportedWhateverTheirIds)
{
    auto other = hidInterface(0xFF00);
    auto radio = hidInterface(0xFF58, 0xBEEF, 0x0042);
    bus.plug(other);
    const std::string radioPath = bus.plug(radio);
    startDetection();

    const auto reports = Reports::instance().snapshot();
    // Two reports for two interfaces: the arrival of the radio one and the end of the enumeration.
    // The 0xFF00 interface was plugged first but adds none.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].event, DEVICE_EVENT_ARRIVED);
    EXPECT_EQ(reports[0].path, radioPath);
    EXPECT_TRUE(reports[0].handle);
    ASSERT_TRUE(reports[0].hasInfo);
    EXPECT_EQ(reports[0].info.vendorId, 0xBEEF);
    EXPECT_EQ(reports[0].info.productId, 0x0042);
    EXPECT_EQ(reports[0].info.versionNumber, 0x0203);
    EXPECT_EQ(reports[0].info.value, 0u);
    EXPECT_EQ(reports[1].event, DEVICE_EVENT_FIRST_ENUMERATION);
    EXPECT_FALSE(reports[1].hasInfo);

    // The examiner's brief look at the other interface left nothing open,
    // and the radio interface is held shared: others may still open it.
    EXPECT_EQ(other->openHandleCount(), 0);
    // The one open handle is the one detection keeps for the reported interface.
    EXPECT_EQ(radio->openHandleCount(), 1);
    EXPECT_NE(bus.open(radioPath, platform::HidShare::shared), nullptr);
}

TEST_F(DetectionTest, AnInterfaceThatCannotBeOpenedIsExaminedButNeverReported)
{
    // Table: usage page of an interface that another program holds.
    for (const std::uint16_t page : { 0xFF00, 0xFF58 })
    {
        SCOPED_TRACE(page);
        Reports::instance().clear();
        auto held = hidInterface(page);
        held->refuseOpens(EBUSY);
        const std::string path = bus.plug(held);
        startDetection();

        EXPECT_EQ(countOf(DEVICE_EVENT_ARRIVED), 0u);
        EXPECT_EQ(countOf(DEVICE_EVENT_OPEN_FAILED), 0u);
        const auto lines = debugLines();
        // The error is printed in hexadecimal and then in decimal: EBUSY is 16 on Linux, hence
        // 0x10=16. This line is the only trace of the refusal, as neither an arrival nor a failed
        // open is reported.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "HidNot: CreateFile(shared) failed 0x10=16 [" + path + "]\n"),
                  lines.end());
        // Stop and unplug leave the next round with no run in progress and only its own interface
        // on the bus. The removals reported by the stop are cleared at the top of that round.
        HidNotStop();
        bus.unplug(*held);
    }
}

TEST_F(DetectionTest, APluggedInterfaceIsReportedOnceAndItsRemovalWhileItsHandleIsOpen)
{
    startDetection();
    auto radio = hidInterface(0xFF58);
    const std::string path = bus.plug(radio);
    ASSERT_TRUE(waitForEvent(DEVICE_EVENT_ARRIVED));

    bus.unplug(*radio);
    ASSERT_TRUE(waitForEvent(DEVICE_EVENT_REMOVED));
    const auto reports = Reports::instance().snapshot();
    // Detection started on an empty bus, so the first of the three is the end of the enumeration,
    // followed by the arrival and the removal.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].event, DEVICE_EVENT_ARRIVED);
    EXPECT_EQ(reports[2].event, DEVICE_EVENT_REMOVED);
    EXPECT_EQ(reports[2].path, path);
    EXPECT_TRUE(reports[2].handle) << "the handle is still open while the removal is reported";
    // Closed on the watching thread once the report has been made: waited for.
    EXPECT_TRUE(waitFor([&] { return !reports[2].entryHandle->isOpen(); })) << "and closed right after";
}

TEST_F(DetectionTest, StoppingReportsEveryPresentInterfaceOnTheStoppingThreadBeforeReturning)
{
    auto radio = hidInterface(0xFF58);
    auto other = hidInterface(0xFF00);
    const std::string radioPath = bus.plug(radio);
    const std::string otherPath = bus.plug(other);
    startDetection();
    // Drops the arrival and the end of the enumeration, so that what follows comes from the stop
    // alone.
    Reports::instance().clear();

    HidNotStop();
    // Read without waiting: the stop makes its reports on the calling thread before it returns.
    const auto reports = Reports::instance().snapshot();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports)
    {
        EXPECT_EQ(r.event, DEVICE_EVENT_REMOVED);
        EXPECT_EQ(r.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(reports[0].path, radioPath);
    EXPECT_TRUE(reports[0].handle);
    // This interface was not reported when it arrived, yet its removal is. A callback must
    // therefore cope with a removal for which it saw no arrival.
    EXPECT_EQ(reports[1].path, otherPath);
    EXPECT_FALSE(reports[1].handle) << "an interface that was not of interest was never opened";
    EXPECT_EQ(radio->openHandleCount(), 0);
}

TEST_F(DetectionTest, EveryStartReportsTheEndOfItsFirstEnumerationOnce)
{
    for (int start = 0; start < 2; ++start)
    {
        // Clearing at the top of each round makes the count of one below hold for that run alone.
        Reports::instance().clear();
        startDetection();
        bus.plug(hidInterface(0xFF58));
        ASSERT_TRUE(waitForEvent(DEVICE_EVENT_ARRIVED, 1));
        EXPECT_EQ(countOf(DEVICE_EVENT_FIRST_ENUMERATION), 1u);
        HidNotStop();
    }
}

// ---------------------------------------------------------------------------
// The watcher's own rules, with a monitor the test drives on its own thread.

namespace
{
// Has no thread and raises nothing by itself. An event happens only when the test calls the stored
// callback, and the watcher then handles it on the test's thread.
class ScriptedMonitor final : public platform::HidMonitor
{
public:
    explicit ScriptedMonitor(platform::HidMonitorCallback c) : callback(std::move(c)) {}
    platform::HidMonitorCallback callback;
};

/** Opens on the simulated bus; its monitor reports what the test says. */
class ScriptedBackend final : public platform::HidBackend
{
public:
    explicit ScriptedBackend(platform::SimulatedHidBus& b) : bus(b) {}

    std::vector<platform::HidInterfaceInfo> enumerate() override { return bus.enumerate(); }
    platform::HidHandlePtr open(const std::string& path, platform::HidShare share, int* error) override
    {
        return bus.open(path, share, error);
    }
    std::unique_ptr<platform::HidMonitor> startMonitor(platform::HidMonitorCallback c, int* error) override
    {
        // A set refusal is passed on as the error and no monitor is made, which lets a test see a
        // failing start.
        if (refusal != 0)
        {
            *error = refusal;
            return nullptr;
        }
        auto m = std::make_unique<ScriptedMonitor>(std::move(c));
        // The caller gets ownership, and only a plain pointer stays here for emit(). It can be
        // used only while detection holds the monitor, that is, after a successful HidNotStart and
        // before HidNotStop.
        monitor = m.get();
        return m;
    }

    void emit(platform::HidMonitorEvent event, const platform::HidInterfaceInfo* info)
    {
        monitor->callback(event, info);
    }
    // Fills in the path and nothing else. Arrivals sent this way are still expected to be
    // reported, so the path must be enough for the examiner to work from.
    void emit(platform::HidMonitorEvent event, const std::string& path)
    {
        platform::HidInterfaceInfo info;
        info.path = path;
        monitor->callback(event, &info);
    }

    platform::SimulatedHidBus& bus;
    ScriptedMonitor* monitor = nullptr;
    int refusal = 0;
};

} // namespace

TEST_F(DetectionTest, ARepeatedArrivalIsNotReportedTwice)
{
    ScriptedBackend scripted(bus);
    platform::ScopedHidBackend use(scripted);
    const std::string path = bus.plug(hidInterface(0xFF58));
    // startDetection() would not do here: it waits for the end of the first enumeration, which in
    // this test comes only when the test emits it.
    ASSERT_EQ(HidNotStart(&Reports::callback), 0);

    scripted.emit(platform::HidMonitorEvent::arrived, path);
    scripted.emit(platform::HidMonitorEvent::initialEnumerationDone, nullptr);
    // The same interface again, under another spelling of its name.
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    scripted.emit(platform::HidMonitorEvent::arrived, path);
    // Differs from the known path in letter case only, and must be found to be the same interface.
    scripted.emit(platform::HidMonitorEvent::arrived, upper);
    EXPECT_EQ(countOf(DEVICE_EVENT_ARRIVED), 1u);

    // The other spelling must find the entry made under the first one. That removes it, so the
    // removal after this one meets an unknown path and the count stays at 1.
    scripted.emit(platform::HidMonitorEvent::removed, upper);
    EXPECT_EQ(countOf(DEVICE_EVENT_REMOVED), 1u);
    scripted.emit(platform::HidMonitorEvent::removed, path);
    EXPECT_EQ(countOf(DEVICE_EVENT_REMOVED), 1u) << "a removal of an unknown interface reports nothing";
    // Stopped while the scripted backend still exists. TearDown runs after this local object has
    // been destroyed.
    HidNotStop();
}

TEST_F(DetectionTest, APathLongerThan259CharactersIsRefusedWithALine)
{
    ScriptedBackend scripted(bus);
    platform::ScopedHidBackend use(scripted);
    ASSERT_EQ(HidNotStart(&Reports::callback), 0);

    // These lie on either side of the limit: 259 characters are kept and 260 are refused. Neither
    // name is plugged on the bus.
    const std::string longest(259, 'p');
    const std::string tooLong(260, 'p');
    scripted.emit(platform::HidMonitorEvent::arrived, tooLong);
    scripted.emit(platform::HidMonitorEvent::arrived, longest);
    const auto lines = debugLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DeviceNotifier: path of 260 characters refused [" + tooLong + "]\n");
    // The longest path kept is examined in full (and cannot be opened here).
    EXPECT_EQ(lines[1], "HidNot: CreateFile(shared) failed 0x2=2 [" + longest + "]\n");

    // Cleared so that only the stop's removals remain. As it reports the entries it has, they show
    // which of the two paths was kept.
    Reports::instance().clear();
    HidNotStop();
    const auto reports = Reports::instance().snapshot();
    ASSERT_EQ(reports.size(), 1u) << "only the kept one had an entry";
    EXPECT_EQ(reports[0].path, longest);
}

TEST_F(DetectionTest, AMonitorThatCannotStartFailsTheStartWithItsError)
{
    ScriptedBackend scripted(bus);
    scripted.refusal = EMFILE;
    platform::ScopedHidBackend use(scripted);
    EXPECT_EQ(HidNotStart(&Reports::callback), EMFILE);
    // Stopping after a failed start must be harmless, and the empty list shows that neither call
    // reported anything.
    HidNotStop();
    EXPECT_TRUE(Reports::instance().snapshot().empty());
}
